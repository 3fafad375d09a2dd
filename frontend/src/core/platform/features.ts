// Features switched at build time.

/** The wallet's settings page and its row stay out of this build. */
export const walletFeatureEnabled = false;
