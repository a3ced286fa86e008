'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ACTIVE = '/api/ui-catalog/active?includeAssistantBrand=1';
const BRAND = { appName: 'Trivalo', assistantName: 'Guia' };

test('the interface catalogue publishes its default and follows the control route', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const active = async (path = ACTIVE) => {
    const response = await api.request('GET', path);
    assert.equal(response.status, 200);
    assert.match(response.headers.get('content-type'), /^application\/json/);
    return response.body;
  };
  const change = (json) => api.request('POST', '/__dev/ui-catalog', { json });

  await t.test('the default is revision 0 of panorama_dark, keys in publication order', async () => {
    const response = await fetch(api.url + ACTIVE);
    assert.equal(await response.text(),
      '{"schemaVersion":1,"catalogVersion":1,"revision":0,"layoutId":"panorama_dark"}');
  });

  await t.test('a change raises the revision; the brand goes only to a client that asks for it', async () => {
    assert.deepEqual((await change({ layoutId: 'violet_bloom', assistantBrand: BRAND })).body,
      { revision: 1, layoutId: 'violet_bloom', assistantBrand: BRAND });
    assert.deepEqual(await active(), {
      schemaVersion: 1, catalogVersion: 1, revision: 1, layoutId: 'violet_bloom', assistantBrand: BRAND,
    });
    assert.deepEqual(await active('/api/ui-catalog/active'),
      { schemaVersion: 1, catalogVersion: 1, revision: 1, layoutId: 'violet_bloom' });
    // Members left out stay; a given revision is taken as it is; a null brand removes it.
    await change({ revision: 9 });
    assert.deepEqual(await active(),
      { schemaVersion: 1, catalogVersion: 1, revision: 9, layoutId: 'violet_bloom', assistantBrand: BRAND });
    await change({ assistantBrand: null, layoutId: 'solar_yellow' });
    assert.deepEqual(await active(), { schemaVersion: 1, catalogVersion: 1, revision: 10, layoutId: 'solar_yellow' });
  });

  await t.test('a change the catalogue could not publish is refused and changes nothing', async () => {
    const before = await active();
    const cases = [
      { layoutId: 'neon' },
      { layoutId: 'unknown' },
      { revision: -1 },
      { revision: 1.5 },
      { revision: 2 ** 53 },
      { revision: '3' },
      { updatedAt: 'now' },
      { assistantBrand: { appName: 'Trivalo' } },
      { assistantBrand: { appName: 'Trivalo', assistantName: '  ' } },
      { assistantBrand: { appName: 'Trivalo', assistantName: 'x'.repeat(61) } },
      { assistantBrand: { ...BRAND, extra: 'x' } },
      [],
    ];
    for (const json of cases) {
      const response = await change(json);
      assert.equal(response.status, 400, JSON.stringify(json));
      assert.equal(response.body.error.code, 'invalid_request');
    }
    assert.deepEqual(await active(), before);
  });

  await t.test('a reset brings the default back', async () => {
    await api.request('POST', '/__dev/reset');
    assert.deepEqual(await active(), { schemaVersion: 1, catalogVersion: 1, revision: 0, layoutId: 'panorama_dark' });
  });
});

test('without --dev-control the catalogue is published but cannot be changed', async (t) => {
  const api = await startServer({ devControl: false });
  t.after(() => api.stop());
  assert.equal((await api.request('GET', ACTIVE)).status, 200);
  assert.equal((await api.request('POST', '/__dev/ui-catalog', { json: { layoutId: 'violet_bloom' } })).status, 404);
});
