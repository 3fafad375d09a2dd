// Routes by method and path pattern (":name" segments). Segments are split
// before decoding, so an encoded "/" stays inside its segment.
import { fail } from './reply.js';

// Clients encode path values with the form serializer: "+" is a space.
export function decodeFormSegment(segment) {
  try {
    return { value: decodeURIComponent(segment.replace(/\+/g, ' ')) };
  } catch {
    return { error: fail(400, 'bad_path', 'malformed percent-encoding in path') };
  }
}

function compile(route) {
  return { ...route, segments: route.path.split('/').slice(1) };
}

function matchSegments(patternSegments, rawSegments) {
  if (patternSegments.length !== rawSegments.length) return null;
  const params = {};
  for (let i = 0; i < patternSegments.length; i += 1) {
    const pattern = patternSegments[i];
    if (pattern.startsWith(':')) {
      const decoded = decodeFormSegment(rawSegments[i]);
      if (decoded.error) return decoded;
      params[pattern.slice(1)] = decoded.value;
    } else if (pattern !== rawSegments[i]) {
      return null;
    }
  }
  return { params };
}

export function createRouter(routes) {
  const compiled = routes.map(compile);
  return function match(method, rawPath) {
    const rawSegments = rawPath.split('/').slice(1);
    let pathKnown = false;
    for (const route of compiled) {
      const found = matchSegments(route.segments, rawSegments);
      if (!found) continue;
      if (found.error) return { error: found.error };
      pathKnown = true;
      if (route.method === method) return { route, params: found.params };
    }
    return { error: pathKnown ? fail(405, 'method_not_allowed', `${method} not allowed here`) : fail(404, 'not_found', 'no such endpoint') };
  };
}
