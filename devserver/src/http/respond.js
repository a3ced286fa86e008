'use strict';

// A handler returns a plain value to answer 200 with it as JSON, undefined to answer
// 204, or reply(status, body, headers) for anything else.
class Reply {
  constructor(status, body, headers = {}) {
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

const reply = (status, body, headers) => new Reply(status, body, headers);

function sendJson(req, res, status, body, headers = {}) {
  const payload = body === undefined ? '' : JSON.stringify(body);
  res.statusCode = status;
  for (const [name, value] of Object.entries(headers)) res.setHeader(name, value);
  res.setHeader('Cache-Control', 'no-store');
  if (payload.length > 0) {
    res.setHeader('Content-Type', 'application/json; charset=utf-8');
    res.setHeader('Content-Length', Buffer.byteLength(payload));
  }
  res.end(req.method === 'HEAD' ? undefined : payload);
}

module.exports = { Reply, reply, sendJson };
