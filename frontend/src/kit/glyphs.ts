// Static pictures of the page (relative to the page, which is served at two origins).
const base = import.meta.env.BASE_URL;

export const pictureUrl = (file: string) => `${base}images/${file}`;
export const LOGO_MARK_URL = `${base}icons/logo-mark.png`;
