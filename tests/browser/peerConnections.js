// Page script: every peer connection the page makes stays on `window.__connections`, for its statistics.
export function keepPeerConnections() {
  const Original = window.RTCPeerConnection;
  window.__connections = [];
  window.RTCPeerConnection = class extends Original {
    constructor(...args) {
      super(...args);
      window.__connections.push(this);
    }
  };
}
