// Request bodies come from the host (snake_case) and from the web page
// (snake_case copies of camelCase arguments); read both spellings.
function camelOf(snake) {
  return snake.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
}

export function field(body, snakeKey) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return undefined;
  if (body[snakeKey] !== undefined && body[snakeKey] !== null) return body[snakeKey];
  const camel = body[camelOf(snakeKey)];
  return camel === null ? undefined : camel;
}

export function text(body, snakeKey) {
  const value = field(body, snakeKey);
  return typeof value === 'string' ? value : undefined;
}

// A blank text counts as absent.
export function filledText(body, snakeKey) {
  const value = text(body, snakeKey);
  return value !== undefined && value.trim() !== '' ? value : undefined;
}

const DEVICE_FIELDS = ['client_device_id', 'device_name', 'platform', 'device_type', 'hardware_id'];

export function deviceFields(body) {
  const fields = {};
  for (const key of DEVICE_FIELDS) {
    const value = filledText(body, key);
    if (value !== undefined) fields[key] = value;
  }
  return fields;
}
