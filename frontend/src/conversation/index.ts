// The conversation is opened only through its route (routes.ts): no other feature imports anything of it.
export {};
