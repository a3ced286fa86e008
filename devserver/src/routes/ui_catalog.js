'use strict';

const { badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');

// The interface catalogue: which layout the app uses by default and, when asked for, the names the
// app and its assistant go by. Clients fetch it in the background and apply it at their next start.
//   ui_catalog 'publication' → {revision, layoutId, assistantBrand?}; absent means the default below
const CATALOG = 'ui_catalog';
const LAYOUTS = ['graphite_copper', 'midnight_emerald', 'panorama_dark', 'solar_yellow', 'violet_bloom'];
const DEFAULT = { revision: 0, layoutId: 'panorama_dark' };
const CHANGE_KEYS = ['revision', 'layoutId', 'assistantBrand'];

function register(router, { store, devControl }) {
  const current = () => store.collection(CATALOG).get('publication') ?? DEFAULT;

  router.get('/api/ui-catalog/active', ({ query }) => {
    const { revision, layoutId, assistantBrand } = current();
    const publication = { schemaVersion: 1, catalogVersion: 1, revision, layoutId };
    if (assistantBrand && query.get('includeAssistantBrand') === '1') publication.assistantBrand = assistantBrand;
    return publication;
  });

  if (devControl) {
    // Changes what the catalogue publishes: any of its members; the revision rises by one unless
    // given, and a null brand removes the brand. Answers the publication now in force.
    router.post('/__dev/ui-catalog', guarded(({ body }) => {
      const next = readChange(body ?? {}, current());
      store.collection(CATALOG).set('publication', next);
      return next;
    }));
  }
}

function readChange(body, previous) {
  if (typeof body !== 'object' || Array.isArray(body)) throw badRequest('The change must be an object.');
  const unknown = Object.keys(body).filter((key) => !CHANGE_KEYS.includes(key));
  if (unknown.length > 0) throw badRequest(`Unknown key(s): ${unknown.join(', ')}.`);
  const { revision = previous.revision + 1, layoutId = previous.layoutId } = body;
  if (!Number.isSafeInteger(revision) || revision < 0) throw badRequest('"revision" must be 0 to 2^53 - 1.');
  if (!LAYOUTS.includes(layoutId)) throw badRequest(`"layoutId" must be one of ${LAYOUTS.join(', ')}.`);
  const next = { revision, layoutId };
  const brand = body.assistantBrand === undefined ? previous.assistantBrand : body.assistantBrand;
  if (brand !== undefined && brand !== null) {
    const names = ['appName', 'assistantName'];
    if (typeof brand !== 'object' || Array.isArray(brand) || Object.keys(brand).length !== 2
        || names.some((name) => typeof brand[name] !== 'string' || brand[name].trim().length === 0
          || brand[name].length > 60)) {
      throw badRequest('"assistantBrand" must be {appName, assistantName}, each 1 to 60 characters, or null.');
    }
    next.assistantBrand = { appName: brand.appName, assistantName: brand.assistantName };
  }
  return next;
}

module.exports = { register };
