// Salted scrypt; a low cost keeps large seeds and login benchmarks quick.
import { randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';

const COST = { N: 1024 };

export function hashPassword(password) {
  const salt = randomBytes(16);
  return { salt, hash: scryptSync(password, salt, 32, COST) };
}

export function verifyPassword(stored, password) {
  if (!stored || typeof password !== 'string') return false;
  return timingSafeEqual(stored.hash, scryptSync(password, stored.salt, 32, COST));
}
