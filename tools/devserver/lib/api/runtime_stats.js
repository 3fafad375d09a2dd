// The server's runtime figures for the developer screen: real ones of this
// Node process and its machine. Sizes are in MiB.
import { statfs } from 'node:fs/promises';
import os from 'node:os';
import { ok } from '../http/reply.js';

const MIB = 1024 * 1024;

// CPU share of the whole machine, averaged over the process's lifetime.
function cpuPercent() {
  const { user, system } = process.cpuUsage();
  const busyMs = (user + system) / 1000;
  return (busyMs / (process.uptime() * 1000) / os.availableParallelism()) * 100;
}

async function runtimeStats({ hub }) {
  const disk = await statfs(process.cwd());
  const connections = hub.connections();
  return ok({
    cpu_percent: cpuPercent(),
    memory_mb: process.memoryUsage.rss() / MIB,
    memory_sys_mb: os.totalmem() / MIB,
    disk_free_mb: (disk.bavail * disk.bsize) / MIB,
    disk_total_mb: (disk.blocks * disk.bsize) / MIB,
    uptime_sec: Math.floor(process.uptime()),
    active_users: new Set(connections.map((c) => c.user_id)).size,
    websocket_connections: connections.length,
  });
}

export const runtimeStatsRoutes = [{ method: 'GET', path: '/stats/runtime', auth: true, handle: runtimeStats }];
