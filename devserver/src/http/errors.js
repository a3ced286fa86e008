'use strict';

// Every failure a client sees has one shape: {"error":{"code","message","details"?}}.
// Route code throws HttpError; anything else that escapes a handler becomes a 500
// whose body never carries the original message or stack.
class HttpError extends Error {
  constructor(status, code, message, details, headers) {
    super(message);
    this.name = 'HttpError';
    this.status = status;
    this.code = code;
    this.details = details;
    this.headers = headers;
  }
}

function errorBody(code, message, details) {
  const error = { code, message };
  if (details !== undefined) error.details = details;
  return { error };
}

const badRequest = (message, details) => new HttpError(400, 'invalid_request', message, details);
const unauthorized = (message = 'Missing or invalid access token.') =>
  new HttpError(401, 'unauthorized', message, undefined, { 'WWW-Authenticate': 'Bearer' });
const forbidden = (message = 'Forbidden.') => new HttpError(403, 'forbidden', message);
const notFound = (message = 'Not found.') => new HttpError(404, 'not_found', message);
const conflict = (message, details) => new HttpError(409, 'conflict', message, details);

module.exports = { HttpError, errorBody, badRequest, unauthorized, forbidden, notFound, conflict };
