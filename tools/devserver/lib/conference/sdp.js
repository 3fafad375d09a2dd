// The little of SDP the conference reads: each media section's mid, kind, direction and
// track id, and the ICE candidates, which stay on loopback.

/** One entry per m= section of a session description, in order. */
export function mediaSections(sdp) {
  return sdp.split(/\r?\n(?=m=)/).slice(1).map((block) => {
    const lines = block.split(/\r?\n/);
    const [kind, port] = lines[0].slice(2).split(' ');
    const attribute = (name) => lines.find((l) => l.startsWith(`a=${name}`))?.slice(name.length + 2);
    const direction = ['sendrecv', 'sendonly', 'recvonly', 'inactive'].find((d) => lines.includes(`a=${d}`)) ?? 'sendrecv';
    const msid = attribute('msid:')?.split(' ');
    return { kind, mid: attribute('mid:') ?? null, port: Number(port), direction, trackId: msid?.[1] ?? null };
  });
}

const candidateAddress = (candidate) => candidate.replace(/^a=/, '').split(' ')[4] ?? '';

/** Whether an ICE candidate line or string names a loopback address. */
export const isLoopbackCandidate = (candidate) => candidateAddress(candidate).startsWith('127.');

/** The description with every candidate off loopback taken out. */
export const loopbackCandidatesOnly = (sdp) =>
  sdp
    .split('\r\n')
    .filter((line) => !line.startsWith('a=candidate:') || isLoopbackCandidate(line))
    .join('\r\n');
