'use strict';

// Routes are patterns such as "/api/v1/conversations/:id". A request path that matches
// a pattern under another method yields 405 with an Allow header rather than 404, so a
// client that uses the wrong verb learns so.
class Router {
  constructor() {
    this._routes = [];
  }

  add(method, pattern, handler) {
    this._routes.push({ method: method.toUpperCase(), pattern, ...compile(pattern), handler });
    return this;
  }

  get(pattern, handler) { return this.add('GET', pattern, handler); }
  post(pattern, handler) { return this.add('POST', pattern, handler); }
  put(pattern, handler) { return this.add('PUT', pattern, handler); }
  patch(pattern, handler) { return this.add('PATCH', pattern, handler); }
  delete(pattern, handler) { return this.add('DELETE', pattern, handler); }

  // → {route, params} | {allowed: [methods]} (path known, method not) | null.
  match(method, path) {
    const allowed = new Set();
    for (const route of this._routes) {
      const params = route.matchPath(path);
      if (!params) continue;
      if (route.method === method || (method === 'HEAD' && route.method === 'GET')) {
        return { route, params };
      }
      allowed.add(route.method);
    }
    if (allowed.size === 0) return null;
    if (allowed.has('GET')) allowed.add('HEAD');
    return { allowed: [...allowed].sort() };
  }
}

function compile(pattern) {
  if (!pattern.startsWith('/')) throw new Error(`Route pattern must start with "/": ${pattern}`);
  const names = [];
  const source = pattern
    .split('/')
    .map((segment) => {
      if (segment.startsWith(':')) {
        const name = segment.slice(1);
        if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) throw new Error(`Bad parameter in ${pattern}`);
        names.push(name);
        return '([^/]+)';
      }
      return segment.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    })
    .join('/');
  const regex = new RegExp(`^${source}/?$`);
  return {
    matchPath(path) {
      const found = regex.exec(path);
      if (!found) return null;
      const params = {};
      for (let i = 0; i < names.length; i += 1) {
        try {
          params[names[i]] = decodeURIComponent(found[i + 1]);
        } catch {
          // A malformed escape cannot name any record; treat it as no match.
          return null;
        }
      }
      return params;
    },
  };
}

module.exports = { Router };
