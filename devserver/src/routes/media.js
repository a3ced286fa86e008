'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { once } = require('node:events');
const { badRequest, forbidden, notFound } = require('../http/errors');
const { reply } = require('../http/respond');
const { guarded } = require('./dev_control');
const { fail, validation } = require('./conversation_data');
const { pacer } = require('./attachments');

// Videos of status stories, channel posts and community posts, served from the short clips in
// media/ with byte ranges, to their members only. Records (any user may be seeded as author,
// follower or member; a channel or community without a list is open to every user):
//   media_statuses        {id (UUID), authorId}                 the author and their contacts
//   media_channels        {id (UUID), followerIds?}
//   media_channel_posts   {id (UUID), channelId, qualities?}    the channel's followers
//   media_communities     {id (UUID), memberIds?}
//   media_community_posts {id (UUID), communityId, qualities?}  the community's members
// `qualities` (default [360, 720]) are the lower qualities a post offers besides the original.
// What one media path (quality query included) answers is scripted by POST /__dev/media:
//   media_behaviour '<path>' → {status, contentType, noContentRange, redirect, cutAfterBytes,
//                               stallMs, bytesPerSecond, preparingPolls}
// Limits for uploads: media_limits 'config' → {limits, failStatus, malformed}.
const STATUSES = 'media_statuses';
const CHANNELS = 'media_channels';
const CHANNEL_POSTS = 'media_channel_posts';
const COMMUNITIES = 'media_communities';
const COMMUNITY_POSTS = 'media_community_posts';
const BEHAVIOUR = 'media_behaviour';
const LIMITS = 'media_limits';

const QUALITIES = [360, 720];
const MIB = 1024 * 1024;
const DEFAULT_LIMITS = {
  statusPhotoBytes: 10 * MIB, statusVideoBytes: 64 * MIB, communityPhotoBytes: 20 * MIB, communityVideoBytes: 256 * MIB,
};
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const MEDIA_PATH = /^\/api\/v1\/(?:statuses\/[^/?]+|channels\/[^/?]+\/posts\/[^/?]+|communities\/posts\/[^/?]+)\/media(?:\?quality=(?:360|720))?$/;
const BEHAVIOUR_KEYS = [
  'path', 'status', 'contentType', 'noContentRange', 'redirect', 'cutAfterBytes', 'stallMs', 'bytesPerSecond',
  'preparingPolls',
];
const MAX_BYTES_PARAM = 2 * 1024 * 1024 * 1024;

// The clips are a few hundred kilobytes, so they are read once and served from memory.
const CLIP_FOLDER = path.join(__dirname, '..', '..', 'media');
const clips = new Map();
function clip(name) {
  if (!clips.has(name)) clips.set(name, fs.readFileSync(path.join(CLIP_FOLDER, `${name}.mp4`)));
  return clips.get(name);
}

function register(router, { store, devControl }) {
  const behaviourOf = (key) => store.collection(BEHAVIOUR).get(key) ?? {};
  const ensureUuid = (...ids) => {
    if (!ids.every((id) => UUID.test(id))) throw notFound('No media with this id.');
  };

  // → the post's media record {mediaPath, qualities} for a member; 404 for an unknown post, 403 for
  // anyone outside its audience.
  const statusMedia = (user, statusId) => {
    ensureUuid(statusId);
    const status = store.collection(STATUSES).get(statusId.toLowerCase());
    if (!status) throw notFound('No status with this id.');
    const contact = store.collection('contact_entries').has(`${status.authorId}:${user.id}`);
    if (status.authorId !== user.id && !contact) throw forbidden('Only the author and their contacts see this status.');
    return { mediaPath: `/api/v1/statuses/${statusId}/media`, qualities: null };
  };
  const channelMedia = (user, channelId, postId) => {
    ensureUuid(channelId, postId);
    const post = store.collection(CHANNEL_POSTS).get(postId.toLowerCase());
    if (!post || post.channelId.toLowerCase() !== channelId.toLowerCase()) throw notFound('No post with this id in this channel.');
    const followers = store.collection(CHANNELS).get(post.channelId)?.followerIds;
    if (Array.isArray(followers) && !followers.includes(user.id)) throw forbidden('Only the channel\'s followers see its posts.');
    return { mediaPath: `/api/v1/channels/${channelId}/posts/${postId}/media`, qualities: qualitiesOf(post) };
  };
  const communityMedia = (user, postId) => {
    ensureUuid(postId);
    const post = store.collection(COMMUNITY_POSTS).get(postId.toLowerCase());
    if (!post) throw notFound('No community post with this id.');
    const members = store.collection(COMMUNITIES).get(post.communityId)?.memberIds;
    if (Array.isArray(members) && !members.includes(user.id)) throw forbidden('Only the community\'s members see its posts.');
    return { mediaPath: `/api/v1/communities/posts/${postId}/media`, qualities: qualitiesOf(post) };
  };

  // The heights a catalogue offers now: while it still says "preparing", the highest one is not ready.
  const readyHeights = (media) => {
    const preparing = (behaviourOf(media.mediaPath).preparingPolls ?? 0) > 0;
    return { heights: preparing ? media.qualities.slice(0, -1) : media.qualities, preparing };
  };

  const serve = async (ctx, media) => {
    const quality = ctx.query.get('quality');
    let name = 'original';
    if (quality !== null) {
      if (media.qualities === null) throw validation('Status videos come in one quality only.');
      const height = Number(quality);
      if (!/^[0-9]+$/.test(quality) || !QUALITIES.includes(height)) throw validation('"quality" must be 360 or 720.');
      if (!readyHeights(media).heights.includes(height)) throw notFound('This quality is not available.');
      name = String(height);
    }
    const key = quality === null ? media.mediaPath : `${media.mediaPath}?quality=${quality}`;
    return sendClip(ctx, clip(name), behaviourOf(key));
  };

  const catalogue = async (media) => {
    const behaviour = behaviourOf(`${media.mediaPath}/qualities`);
    if (behaviour.stallMs) await new Promise((resolve) => setTimeout(resolve, behaviour.stallMs));
    if (behaviour.status && behaviour.status !== 200) throw fail(behaviour.status, 'MEDIA_FAILURE', 'Failure requested by a test.');
    const answer = readyHeights(media);
    const own = behaviourOf(media.mediaPath);
    if (answer.preparing) store.collection(BEHAVIOUR).set(media.mediaPath, { ...own, preparingPolls: own.preparingPolls - 1 });
    return { success: true, data: answer };
  };

  const forStatus = (ctx) => statusMedia(ctx.requireUser(), ctx.params.statusId);
  const forChannel = (ctx) => channelMedia(ctx.requireUser(), ctx.params.channelId, ctx.params.postId);
  const forCommunity = (ctx) => communityMedia(ctx.requireUser(), ctx.params.postId);

  router.get('/api/v1/statuses/:statusId/media', (ctx) => serve(ctx, forStatus(ctx)));
  router.get('/api/v1/channels/:channelId/posts/:postId/media', (ctx) => serve(ctx, forChannel(ctx)));
  router.get('/api/v1/communities/posts/:postId/media', (ctx) => serve(ctx, forCommunity(ctx)));
  router.get('/api/v1/channels/:channelId/posts/:postId/media/qualities', (ctx) => catalogue(forChannel(ctx)));
  router.get('/api/v1/communities/posts/:postId/media/qualities', (ctx) => catalogue(forCommunity(ctx)));

  router.get('/api/v1/media/limits', ({ requireUser }) => {
    requireUser();
    const config = store.collection(LIMITS).get('config') ?? {};
    if (config.failStatus) throw fail(config.failStatus, 'MEDIA_LIMITS_FAILURE', 'Failure requested by a test.');
    if (config.malformed) return { data: { ...DEFAULT_LIMITS, statusPhotoBytes: '10 MB' } };
    return { data: { ...DEFAULT_LIMITS, ...config.limits } };
  });

  if (!devControl) return;

  // Every video the store holds, by media path, so a demo page can list what it may play.
  router.get('/__dev/demo/media', guarded(() => ({ items: mediaList(store) })));

  router.post('/__dev/media', guarded(({ body }) => {
    const behaviour = readBehaviour(body);
    const { path: key, ...rest } = behaviour;
    store.collection(BEHAVIOUR).set(key, rest);
    return behaviour;
  }));

  router.post('/__dev/media/limits', guarded(({ body }) => {
    const config = readLimitsConfig(body);
    store.collection(LIMITS).set('config', config);
    return config;
  }));

  // Streams `size` bytes (a repeating pattern) under `Content-Length: declared`, or without a
  // length when `declared` is absent; a length that does not match what is sent ends with the
  // connection dropped, as a transfer cut short does.
  router.get('/__dev/bytes', guarded(async ({ query, res }) => {
    const size = readCount(query.get('size'), 'size');
    const declared = query.get('declared') === null ? null : readCount(query.get('declared'), 'declared');
    const pause = query.get('pauseMs') === null ? 0 : readCount(query.get('pauseMs'), 'pauseMs');
    res.statusCode = 200;
    res.setHeader('Content-Type', 'application/octet-stream');
    res.setHeader('Cache-Control', 'no-store');
    if (declared !== null) res.setHeader('Content-Length', declared);
    const chunk = Buffer.alloc(64 * 1024);
    for (let i = 0; i < chunk.length; i += 1) chunk[i] = i % 251;
    let sent = 0;
    while (sent < size && !res.destroyed) {
      const part = chunk.subarray(0, Math.min(chunk.length, size - sent));
      sent += part.length;
      if (!res.write(part)) await Promise.race([once(res, 'drain'), once(res, 'close')]);
      if (pause > 0) await new Promise((resolve) => setTimeout(resolve, pause));
    }
    if (declared !== null && declared !== size) {
      await new Promise((resolve) => res.write(Buffer.alloc(0), resolve));
      res.destroy();
      return;
    }
    res.end();
  }));
}

function mediaList(store) {
  const items = [];
  for (const status of store.collection(STATUSES).values()) {
    items.push({ kind: 'status', id: status.id, title: status.title ?? null, path: `/api/v1/statuses/${status.id}/media`, qualities: [] });
  }
  for (const post of store.collection(CHANNEL_POSTS).values()) {
    items.push({
      kind: 'channelPost', id: post.id, title: post.title ?? null, path: `/api/v1/channels/${post.channelId}/posts/${post.id}/media`,
      qualities: qualitiesOf(post),
    });
  }
  for (const post of store.collection(COMMUNITY_POSTS).values()) {
    items.push({
      kind: 'communityPost', id: post.id, title: post.title ?? null, path: `/api/v1/communities/posts/${post.id}/media`,
      qualities: qualitiesOf(post),
    });
  }
  return items;
}

const qualitiesOf = (post) => (Array.isArray(post.qualities) ? post.qualities : QUALITIES)
  .filter((height) => QUALITIES.includes(height)).sort((a, b) => a - b);

// One answer of a clip under the scripted behaviour: ranges as HTTP/1.1 has them (a single range;
// anything else is served whole), HEAD as GET without the body.
async function sendClip({ req, res }, bytes, behaviour) {
  if (behaviour.redirect) {
    res.writeHead(302, { Location: behaviour.redirect, 'Content-Length': 0 });
    res.end();
    return;
  }
  if (behaviour.status && behaviour.status !== 200) throw fail(behaviour.status, 'MEDIA_FAILURE', 'Failure requested by a test.');
  const total = bytes.length;
  const range = parseRange(req.headers.range, total);
  if (range === 'unsatisfiable') {
    return reply(416, undefined, { 'Content-Range': `bytes */${total}`, 'Accept-Ranges': 'bytes' });
  }
  const [start, end] = range ?? [0, total - 1];
  res.statusCode = range ? 206 : 200;
  res.setHeader('Accept-Ranges', 'bytes');
  res.setHeader('Content-Type', behaviour.contentType ?? 'video/mp4');
  res.setHeader('Content-Length', end - start + 1);
  res.setHeader('Cache-Control', 'private, no-store');
  if (range && !behaviour.noContentRange) res.setHeader('Content-Range', `bytes ${start}-${end}/${total}`);
  if (req.method === 'HEAD') {
    res.end();
    return undefined;
  }
  res.flushHeaders();
  if (behaviour.stallMs) await new Promise((resolve) => setTimeout(resolve, behaviour.stallMs));
  const cut = behaviour.cutAfterBytes ?? Infinity;
  const pace = pacer(behaviour.bytesPerSecond);
  const step = behaviour.bytesPerSecond ? Math.max(1024, Math.min(64 * 1024, Math.floor(behaviour.bytesPerSecond / 10))) : 64 * 1024;
  let offset = start;
  while (offset <= end && !res.destroyed) {
    const stop = Math.min(end + 1, offset + step, cut);
    if (stop <= offset) break;
    const part = bytes.subarray(offset, stop);
    offset = stop;
    if (!res.write(part)) await Promise.race([once(res, 'drain'), once(res, 'close')]);
    await pace(offset - start);
  }
  if (offset <= end) {
    // The transfer breaks before the bytes from `cutAfterBytes` on.
    res.destroy();
    return undefined;
  }
  res.end();
  return undefined;
}

// → [start, end] (inclusive), null when the request takes the whole file, or 'unsatisfiable'.
function parseRange(header, total) {
  if (typeof header !== 'string') return null;
  const found = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!found || (found[1] === '' && found[2] === '')) return null;
  if (found[1] === '') {
    const suffix = Number(found[2]);
    if (suffix === 0) return 'unsatisfiable';
    return [Math.max(0, total - suffix), total - 1];
  }
  const start = Number(found[1]);
  const end = found[2] === '' ? total - 1 : Math.min(Number(found[2]), total - 1);
  if (start >= total) return 'unsatisfiable';
  if (end < start) return null;
  return [start, end];
}

function readBehaviour(body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badRequest('The body must be an object.');
  const unknown = Object.keys(body).filter((key) => !BEHAVIOUR_KEYS.includes(key));
  if (unknown.length > 0) throw badRequest(`Unknown keys: ${unknown.join(', ')}.`);
  const key = body.path;
  const catalogue = typeof key === 'string' && key.endsWith('/media/qualities') && MEDIA_PATH.test(key.slice(0, -'/qualities'.length));
  if (typeof key !== 'string' || (!MEDIA_PATH.test(key) && !catalogue)) {
    throw badRequest('"path" must be a media path (with its quality query) or its "/qualities" catalogue.');
  }
  const behaviour = { path: key };
  const integer = (name, min, max) => {
    if (body[name] === undefined || body[name] === null) return;
    if (!Number.isSafeInteger(body[name]) || body[name] < min || body[name] > max) {
      throw badRequest(`"${name}" must be an integer from ${min} to ${max}.`);
    }
    behaviour[name] = body[name];
  };
  integer('status', 200, 599);
  integer('cutAfterBytes', 0, MAX_BYTES_PARAM);
  integer('stallMs', 0, 600000);
  integer('bytesPerSecond', 1, MAX_BYTES_PARAM);
  integer('preparingPolls', 0, 1000);
  for (const name of ['contentType', 'redirect']) {
    if (body[name] === undefined || body[name] === null) continue;
    if (typeof body[name] !== 'string' || body[name].length === 0) throw badRequest(`"${name}" must be a text.`);
    behaviour[name] = body[name];
  }
  if (body.noContentRange !== undefined) {
    if (typeof body.noContentRange !== 'boolean') throw badRequest('"noContentRange" must be a boolean.');
    behaviour.noContentRange = body.noContentRange;
  }
  return behaviour;
}

function readLimitsConfig(body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badRequest('The body must be an object.');
  const unknown = Object.keys(body).filter((key) => !['limits', 'failStatus', 'malformed'].includes(key));
  if (unknown.length > 0) throw badRequest(`Unknown keys: ${unknown.join(', ')}.`);
  const config = { limits: {}, failStatus: null, malformed: false };
  if (body.limits !== undefined) {
    if (typeof body.limits !== 'object' || body.limits === null || Array.isArray(body.limits)) {
      throw badRequest('"limits" must be an object.');
    }
    for (const [name, value] of Object.entries(body.limits)) {
      if (!(name in DEFAULT_LIMITS)) throw badRequest(`Unknown limit "${name}".`);
      // Any JSON value is taken, so a test can make the answer break the client's rules.
      config.limits[name] = value;
    }
  }
  if (body.failStatus !== undefined && body.failStatus !== null) {
    if (!Number.isSafeInteger(body.failStatus) || body.failStatus < 400 || body.failStatus > 599) {
      throw badRequest('"failStatus" must be an integer from 400 to 599.');
    }
    config.failStatus = body.failStatus;
  }
  if (body.malformed !== undefined) {
    if (typeof body.malformed !== 'boolean') throw badRequest('"malformed" must be a boolean.');
    config.malformed = body.malformed;
  }
  return config;
}

function readCount(text, name) {
  if (!/^[0-9]{1,10}$/.test(text ?? '') || Number(text) > MAX_BYTES_PARAM) {
    throw badRequest(`"${name}" must be a whole number up to ${MAX_BYTES_PARAM}.`);
  }
  return Number(text);
}

module.exports = {
  register, mediaList, STATUSES, CHANNELS, CHANNEL_POSTS, COMMUNITIES, COMMUNITY_POSTS,
};
