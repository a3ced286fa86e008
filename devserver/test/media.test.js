'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer } = require('../testing/harness');
const { DEMO_ACCOUNT } = require('../src/demo');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';
const EVA = 'e0e0e0e0e0e0e0e0e0e0e0e0';
const STATUS = '11111111-1111-4111-8111-111111111111';
const CHANNEL = '22222222-2222-4222-8222-222222222222';
const CHANNEL_POST = '33333333-3333-4333-8333-333333333333';
const OPEN_CHANNEL = '44444444-4444-4444-8444-444444444444';
const OPEN_POST = '55555555-5555-4555-8555-555555555555';
const COMMUNITY = '66666666-6666-4666-8666-666666666666';
const COMMUNITY_POST = '77777777-7777-4777-8777-777777777777';

const clip = (name) => fs.readFileSync(path.join(__dirname, '..', 'media', `${name}.mp4`));
const ORIGINAL = clip('original');

const STATUS_PATH = `/api/v1/statuses/${STATUS}/media`;
const CHANNEL_PATH = `/api/v1/channels/${CHANNEL}/posts/${CHANNEL_POST}/media`;
const OPEN_PATH = `/api/v1/channels/${OPEN_CHANNEL}/posts/${OPEN_POST}/media`;
const COMMUNITY_PATH = `/api/v1/communities/posts/${COMMUNITY_POST}/media`;

// Ana wrote the status and saved Rui as a contact; Ana follows the channel, Rui is in the community,
// Eva is in nothing. The open channel names no followers, so everyone sees it.
async function mediaServer(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', accessToken: 'token-rui' },
        { id: EVA, username: 'eva', accessToken: 'token-eva' },
      ],
      collections: {
        contact_entries: [{ id: `${ANA}:${RUI}`, ownerId: ANA, contactId: RUI }],
        media_statuses: [{ id: STATUS, authorId: ANA }],
        media_channels: [{ id: CHANNEL, followerIds: [ANA] }, { id: OPEN_CHANNEL }],
        media_channel_posts: [{ id: CHANNEL_POST, channelId: CHANNEL }, { id: OPEN_POST, channelId: OPEN_CHANNEL, qualities: [720, 360] }],
        media_communities: [{ id: COMMUNITY, memberIds: [RUI] }],
        media_community_posts: [{ id: COMMUNITY_POST, communityId: COMMUNITY, qualities: [360] }],
      },
    },
  });
  // → {status, headers, bytes}; a transfer the server breaks rejects.
  const media = async (where, { token = 'token-ana', range, method = 'GET' } = {}) => {
    const headers = {};
    if (token !== null) headers.authorization = `Bearer ${token}`;
    if (range !== undefined) headers.range = range;
    const response = await fetch(api.url + where, { method, headers, redirect: 'manual' });
    return { status: response.status, headers: response.headers, bytes: Buffer.from(await response.arrayBuffer()) };
  };
  const knob = (body) => api.request('POST', '/__dev/media', { json: body });
  return { api, media, knob };
}

test('a media path answers byte ranges of its clip', async (t) => {
  const { media } = await mediaServer(t);
  const total = ORIGINAL.length;
  const cases = [
    // range, status, first byte, last byte (inclusive)
    [undefined, 200, 0, total - 1],
    ['bytes=0-99', 206, 0, 99],
    ['bytes=100-', 206, 100, total - 1],
    ['bytes=-500', 206, total - 500, total - 1],
    [`bytes=${total - 10}-${total + 1000}`, 206, total - 10, total - 1],
    ['bytes=0-1,5-9', 200, 0, total - 1],
  ];
  for (const [range, status, first, last] of cases) {
    const answer = await media(STATUS_PATH, { range });
    assert.equal(answer.status, status, range);
    assert.equal(answer.headers.get('accept-ranges'), 'bytes', range);
    assert.equal(answer.headers.get('content-type'), 'video/mp4', range);
    assert.equal(answer.headers.get('content-range'), status === 206 ? `bytes ${first}-${last}/${total}` : null, range);
    assert.equal(Number(answer.headers.get('content-length')), last - first + 1, range);
    assert.ok(answer.bytes.equals(ORIGINAL.subarray(first, last + 1)), range);
  }

  for (const range of [`bytes=${total}-`, 'bytes=-0']) {
    const refused = await media(STATUS_PATH, { range });
    assert.equal(refused.status, 416, range);
    assert.equal(refused.headers.get('content-range'), `bytes */${total}`, range);
  }

  const head = await media(STATUS_PATH, { method: 'HEAD', range: 'bytes=10-19' });
  assert.deepEqual([head.status, head.headers.get('content-range'), head.bytes.length], [206, `bytes 10-19/${total}`, 0]);
});

test('only the audience of a post gets its video, and only with a live access token', async (t) => {
  const { api, media } = await mediaServer(t);
  const cases = [
    // path, token, status
    [STATUS_PATH, 'token-ana', 200],
    [STATUS_PATH, 'token-rui', 200],
    [STATUS_PATH, 'token-eva', 403],
    [STATUS_PATH, null, 401],
    [STATUS_PATH, 'no-such-token', 401],
    [CHANNEL_PATH, 'token-ana', 200],
    [CHANNEL_PATH, 'token-rui', 403],
    [`${CHANNEL_PATH}/qualities`, 'token-rui', 403],
    [OPEN_PATH, 'token-eva', 200],
    [COMMUNITY_PATH, 'token-rui', 200],
    [COMMUNITY_PATH, 'token-ana', 403],
    [`/api/v1/statuses/${OPEN_POST}/media`, 'token-ana', 404],
    [`/api/v1/channels/${OPEN_CHANNEL}/posts/${CHANNEL_POST}/media`, 'token-ana', 404],
    ['/api/v1/statuses/not-a-uuid/media', 'token-ana', 404],
  ];
  for (const [where, token, status] of cases) {
    assert.equal((await media(where, { token })).status, status, `${where} ${token}`);
  }

  // A signed-in account loses access when its token expires.
  await api.request('POST', '/__dev/accounts', { json: { name: 'Lia', email: 'lia@trivalo.test', password: 'senha-123' } });
  const login = await api.request('POST', '/api/v1/auth/login', { json: { email: 'lia@trivalo.test', password: 'senha-123' } });
  const token = login.body.accessToken;
  assert.equal((await media(OPEN_PATH, { token })).status, 200);
  await api.request('POST', '/__dev/expire-access-tokens', { json: {} });
  assert.equal((await media(OPEN_PATH, { token })).status, 401);
});

test('qualities: each height serves its own clip, and a preparing catalogue completes after its polls', async (t) => {
  const { media, knob, api } = await mediaServer(t);
  for (const [where, clipName] of [[`${OPEN_PATH}?quality=360`, '360'], [`${OPEN_PATH}?quality=720`, '720'], [OPEN_PATH, 'original']]) {
    const answer = await media(where, { token: 'token-eva' });
    assert.equal(answer.status, 200, where);
    assert.ok(answer.bytes.equals(clip(clipName)), where);
  }
  const refused = [
    [`${STATUS_PATH}?quality=360`, 422],
    [`${OPEN_PATH}?quality=1080`, 422],
    [`${COMMUNITY_PATH}?quality=720`, 404],
  ];
  for (const [where, status] of refused) assert.equal((await media(where, { token: 'token-rui' })).status, status, where);

  const catalogue = async (where, token) => (await api.request('GET', `${where}/qualities`, {
    headers: { authorization: `Bearer ${token}` },
  })).body;
  assert.deepEqual(await catalogue(COMMUNITY_PATH, 'token-rui'), { success: true, data: { heights: [360], preparing: false } });
  assert.equal((await media(`${STATUS_PATH}/qualities`)).status, 404);

  await knob({ path: OPEN_PATH, preparingPolls: 2 });
  const polls = [];
  for (let i = 0; i < 3; i += 1) {
    polls.push((await catalogue(OPEN_PATH, 'token-eva')).data);
    if (i === 0) assert.equal((await media(`${OPEN_PATH}?quality=720`, { token: 'token-eva' })).status, 404);
  }
  assert.deepEqual(polls, [
    { heights: [360], preparing: true }, { heights: [360], preparing: true }, { heights: [360, 720], preparing: false },
  ]);
  assert.equal((await media(`${OPEN_PATH}?quality=720`, { token: 'token-eva' })).status, 200);

  await knob({ path: `${OPEN_PATH}/qualities`, status: 503 });
  assert.equal((await media(`${OPEN_PATH}/qualities`, { token: 'token-eva' })).status, 503);
});

test('the scripted behaviour of one media path leaves the others alone', async (t) => {
  const { media, knob } = await mediaServer(t);
  const path720 = `${OPEN_PATH}?quality=720`;
  const cases = [
    // behaviour, range, check of the answer
    [{ status: 500 }, undefined, (a) => assert.equal(a.status, 500)],
    [{ status: 404 }, 'bytes=0-', (a) => assert.equal(a.status, 404)],
    [{ contentType: 'text/html' }, undefined, (a) => assert.equal(a.headers.get('content-type'), 'text/html')],
    [{ noContentRange: true }, 'bytes=0-9', (a) => assert.deepEqual([a.status, a.headers.get('content-range'), a.bytes.length], [206, null, 10])],
    [{ redirect: 'http://127.0.0.1:9/elsewhere.mp4' }, undefined,
      (a) => assert.deepEqual([a.status, a.headers.get('location')], [302, 'http://127.0.0.1:9/elsewhere.mp4'])],
    [{ bytesPerSecond: 400000, stallMs: 50 }, undefined, (a) => assert.ok(a.bytes.equals(clip('720')))],
  ];
  for (const [behaviour, range, check] of cases) {
    await knob({ path: path720, ...behaviour });
    check(await media(path720, { token: 'token-eva', range }));
    const other = await media(`${OPEN_PATH}?quality=360`, { token: 'token-eva', range });
    assert.equal(other.headers.get('content-type'), 'video/mp4', JSON.stringify(behaviour));
  }

  // The bytes from the cut on never arrive: the transfer breaks, also for a range that starts later.
  await knob({ path: path720, cutAfterBytes: 1000 });
  await assert.rejects(media(path720, { token: 'token-eva' }));
  await assert.rejects(media(path720, { token: 'token-eva', range: 'bytes=2000-' }));
  const before = await media(path720, { token: 'token-eva', range: 'bytes=0-999' });
  assert.ok(before.bytes.equals(clip('720').subarray(0, 1000)));

  await knob({ path: path720 });
  assert.ok((await media(path720, { token: 'token-eva' })).bytes.equals(clip('720')));

  for (const body of [{ path: '/api/v1/elsewhere/media' }, { path: `${STATUS_PATH}?quality=999` }, { path: OPEN_PATH, stall: 1 },
    { path: OPEN_PATH, status: 99 }, { path: OPEN_PATH, noContentRange: 'yes' }]) {
    assert.equal((await knob(body)).status, 400, JSON.stringify(body));
  }
});

test('media limits answer their configured values, a failure or a malformed answer', async (t) => {
  const { api } = await mediaServer(t);
  const limits = () => api.request('GET', '/api/v1/media/limits', { headers: { authorization: 'Bearer token-ana' } });
  const MIB = 1024 * 1024;
  assert.deepEqual((await limits()).body, {
    data: { statusPhotoBytes: 10 * MIB, statusVideoBytes: 64 * MIB, communityPhotoBytes: 20 * MIB, communityVideoBytes: 256 * MIB },
  });
  assert.equal((await api.request('GET', '/api/v1/media/limits')).status, 401);

  await api.request('POST', '/__dev/media/limits', { json: { limits: { statusPhotoBytes: MIB, communityVideoBytes: 5000000 } } });
  assert.deepEqual([(await limits()).body.data.statusPhotoBytes, (await limits()).body.data.communityVideoBytes], [MIB, 5000000]);
  await api.request('POST', '/__dev/media/limits', { json: { failStatus: 503 } });
  assert.equal((await limits()).status, 503);
  await api.request('POST', '/__dev/media/limits', { json: { malformed: true } });
  assert.equal(typeof (await limits()).body.data.statusPhotoBytes, 'string');
  assert.equal((await api.request('POST', '/__dev/media/limits', { json: { limits: { other: 1 } } })).status, 400);
});

test('the byte stream for photo receipts sends its size under the declared length', async (t) => {
  const { api } = await mediaServer(t);
  const bytes = async (query) => {
    const response = await fetch(`${api.url}/__dev/bytes?${query}`);
    return { length: response.headers.get('content-length'), body: Buffer.from(await response.arrayBuffer()) };
  };
  const plain = await bytes('size=70000');
  assert.deepEqual([plain.length, plain.body.length, plain.body[251], plain.body[252]], [null, 70000, 0, 1]);
  const declared = await bytes('size=1000&declared=1000');
  assert.deepEqual([declared.length, declared.body.length], ['1000', 1000]);
  await assert.rejects(bytes('size=999&declared=1000'));
  assert.equal((await api.request('GET', '/__dev/bytes?size=-1')).status, 400);
});

test('shared content fails as often as asked, for the user asked, then answers again', async (t) => {
  const { api } = await mediaServer(t);
  const chat = 'c0c0c0c0c0c0c0c0c0c0c0c0';
  await api.request('POST', '/__dev/seed', { json: { collections: { chat_conversations: [{ id: chat, type: 'direct', memberIds: [ANA, RUI] }] } } });
  const get = (token) => api.request('GET', `/api/v1/conversations/${chat}/shared-content`, { headers: { authorization: `Bearer ${token}` } });
  const queued = await api.request('POST', '/__dev/shared-content/failures', { json: { userId: ANA, status: 503, times: 2 } });
  assert.deepEqual(queued.body, { queued: 2 });
  const statuses = [];
  for (const token of ['token-rui', 'token-ana', 'token-ana', 'token-ana']) statuses.push((await get(token)).status);
  assert.deepEqual(statuses, [200, 503, 503, 200]);
  assert.equal((await api.request('POST', '/__dev/shared-content/failures', { json: { status: 200 } })).status, 400);
});

test('the demo seeds a status, a channel post and a community post the demo account plays', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/demo');
  const { items } = (await api.request('GET', '/__dev/demo/media')).body;
  assert.deepEqual(items.map((item) => [item.kind, item.qualities]), [['status', []], ['channelPost', [360, 720]], ['communityPost', [360, 720]]]);
  const { accessToken } = api.server.store.createSession(DEMO_ACCOUNT);
  for (const item of items) {
    for (const where of [item.path, ...item.qualities.map((height) => `${item.path}?quality=${height}`)]) {
      const response = await fetch(api.url + where, { headers: { authorization: `Bearer ${accessToken}`, range: 'bytes=0-7' } });
      assert.equal(response.status, 206, where);
      assert.equal(Buffer.from(await response.arrayBuffer()).subarray(4, 8).toString(), 'ftyp', where);
    }
  }
});
