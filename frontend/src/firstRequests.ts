// Imported first by main.ts: what the first screen waits for leaves before the rest of the page is evaluated.
import { startLocalSnapshotRequest } from './core/session';
import { startQrRequest } from './signin/qrStart';

startQrRequest();
startLocalSnapshotRequest();
