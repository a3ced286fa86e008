'use strict';

const crypto = require('node:crypto');

const { HttpError, badRequest, notFound } = require('../http/errors');

// Profile photos: the signed-in user uploads one image as the multipart part "avatar", any
// signed-in user downloads it (avatars are not public), and the owner deletes it. The bytes
// stay in memory in the store collection 'avatars' (user id → {contentType, bytes, version, file}).
// Each upload is also kept under a name of its own in 'avatar_files' and served, never changing,
// at /api/v1/profile/avatars/avatars/<uuid>.<ext>; a user seeded with "avatarUrls": "immutable"
// is given that address as avatarUrl. Uploads and deletions answer the profile record.
const AVATARS = 'avatars';
const AVATAR_FILES = 'avatar_files';
const MAX_AVATAR_BYTES = 5 * 1024 * 1024;
// Room for the multipart framing around the largest accepted image.
const MAX_UPLOAD_BYTES = MAX_AVATAR_BYTES + 64 * 1024;
const TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp'];
const EXTENSIONS = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp' };

function avatarUrlOf(store, user) {
  const avatar = store.collection(AVATARS).get(user.id);
  if (!avatar) return null;
  if (user.avatarUrls === 'immutable') return `/api/v1/profile/avatars/avatars/${avatar.file}`;
  return `/api/v1/profile/avatars/${encodeURIComponent(user.id)}?v=${avatar.version}`;
}

function register(router, { store }) {
  const avatars = () => store.collection(AVATARS);
  const files = () => store.collection(AVATAR_FILES);
  const { profileOf: profileRecord } = require('./profile');

  const profileOf = (user) => {
    user.profileUpdatedAt = new Date().toISOString();
    return profileRecord(user, avatarUrlOf(store, user));
  };

  const serve = (avatar, req, res, cacheControl) => {
    res.statusCode = 200;
    res.setHeader('Content-Type', avatar.contentType);
    res.setHeader('Content-Length', avatar.bytes.length);
    res.setHeader('Cache-Control', cacheControl);
    res.end(req.method === 'HEAD' ? undefined : avatar.bytes);
  };

  const upload = ({ requireUser, req, body }) => {
    const user = requireUser();
    const part = avatarPart(req.headers['content-type'], body);
    if (part.bytes.length > MAX_AVATAR_BYTES) {
      throw new HttpError(413, 'payload_too_large', 'The image exceeds 5 MiB.');
    }
    const type = String(part.contentType || '').toLowerCase();
    if (!TYPES.includes(type) || detectedType(part.bytes) !== type) {
      throw new HttpError(422, 'invalid_image', 'The part "avatar" must be a PNG, JPEG, GIF or WebP image.');
    }
    const previous = avatars().get(user.id);
    const file = `${crypto.randomUUID()}.${EXTENSIONS[type]}`;
    files().set(file, { id: file, contentType: type, bytes: part.bytes });
    avatars().set(user.id, { id: user.id, contentType: type, bytes: part.bytes, version: (previous?.version ?? 0) + 1, file });
    return profileOf(user);
  };
  upload.rawBodyLimit = MAX_UPLOAD_BYTES;
  router.post('/api/v1/profile/me/avatar', upload);

  router.delete('/api/v1/profile/me/avatar', ({ requireUser }) => {
    const user = requireUser();
    avatars().delete(user.id);
    return profileOf(user);
  });

  router.get('/api/v1/profile/avatars/avatars/:file', ({ requireUser, params, req, res }) => {
    requireUser();
    const avatar = files().get(params.file);
    if (!avatar) throw notFound('No such avatar.');
    serve(avatar, req, res, 'private, max-age=31536000, immutable');
  });

  router.get('/api/v1/profile/avatars/:userId', ({ requireUser, params, req, res }) => {
    requireUser();
    const avatar = avatars().get(params.userId);
    if (!avatar) throw notFound('No avatar for this user.');
    serve(avatar, req, res, 'private, no-store');
  });
}

// The one part named "avatar" of a multipart/form-data body, with a file name.
function avatarPart(contentType, body) {
  const found = /^multipart\/form-data\s*;.*boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(String(contentType || ''));
  if (!found) throw badRequest('Send the photo as multipart/form-data.');
  if (!Buffer.isBuffer(body) || body.length === 0) throw badRequest('The request has no parts.');
  const delimiter = Buffer.from(`--${found[1] ?? found[2]}`);
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    const start = at + delimiter.length;
    if (body.subarray(start, start + 2).toString() === '--') break;
    const next = body.indexOf(delimiter, start);
    if (next < 0) break;
    const part = body.subarray(start + 2, next - 2);  // without the CRLF after and before the delimiters
    const headerEnd = part.indexOf('\r\n\r\n');
    if (headerEnd >= 0) {
      const headers = part.subarray(0, headerEnd).toString('utf8');
      const name = /content-disposition:[^\r\n]*\bname="([^"]*)"/i.exec(headers)?.[1];
      const fileName = /content-disposition:[^\r\n]*\bfilename="([^"]*)"/i.exec(headers)?.[1];
      if (name === 'avatar' && fileName) {
        const type = /content-type:\s*([^\r\n;]+)/i.exec(headers)?.[1]?.trim();
        return { contentType: type, bytes: part.subarray(headerEnd + 4) };
      }
    }
    at = next;
  }
  throw badRequest('The request has no file part "avatar".');
}

function detectedType(bytes) {
  if (bytes.length < 12) return null;
  if (bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]))) return 'image/png';
  const head = bytes.subarray(0, 6).toString('latin1');
  if (head === 'GIF87a' || head === 'GIF89a') return 'image/gif';
  if (bytes.subarray(0, 4).toString('latin1') === 'RIFF' && bytes.subarray(8, 12).toString('latin1') === 'WEBP') {
    return 'image/webp';
  }
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  return null;
}

module.exports = { register, avatarUrlOf, MAX_AVATAR_BYTES };
