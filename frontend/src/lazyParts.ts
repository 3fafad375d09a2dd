// What the first screen does not need loads later: each part when it is first used, and all of them in the
// background once the first screen is drawn, so opening one does not wait for its code.
import { calls, installCallFacade, type CallFacade } from './core/calls';
import { isAndroid, isAndroidHost, logTagged, whenIdle } from './core/platform';
import { isSignedIn, registeredRouteNames, routeRowOf, type RouteName } from './core/session';

export const loadFrame = () => import('./shell/AppShell.svelte');
export const loadSignInWizard = () => import('./signin/SignInWizard.svelte');
export const loadMediaViewer = () => import('./media/MediaViewer.svelte');
export const loadForwardPicker = () => import('./chatpickers/ForwardPickerHost.svelte');
export const loadIncomingCallCard = () => import('./calls/IncomingCallCard.svelte');
export const loadCallOverlay = () => import('./calls/CallOverlay.svelte');
export const loadCallChip = () => import('./calls/CallChip.svelte');
export const loadCallDock = () => import('./calls/InlineCallOverlay.svelte');
// The rail's call widget comes with the calls front end, which a minimised call has already loaded.
export const loadCallRail = () => import('./calls/CallRail.svelte');

let callsLoading: Promise<void> | null = null;

/** The calls front end, loaded once and put behind the core's call seam; a failed load is tried again next time. */
function loadCalls(): Promise<void> {
  callsLoading ??= Promise.all([import('./calls/install'), import('./settings/pushToTalk')])
    .then(([callsCode, pushToTalk]) => {
      callsCode.installCalls();
      // Push-to-talk lives as long as the page; the phone has no such key.
      if (!isAndroid()) pushToTalk.installPushToTalk();
    })
    .catch((error: unknown) => {
      callsLoading = null;
      throw error;
    });
  return callsLoading;
}

let markDrawn: () => void = () => undefined;
const firstScreenDrawn = new Promise<void>((resolve) => (markDrawn = resolve));

type AsyncMethod = {
  [K in keyof CallFacade]: CallFacade[K] extends (...args: never[]) => Promise<unknown> ? K : never;
}[keyof CallFacade];

/** A call seam method that loads the calls code first (or waits for the background load), then runs the real one. */
function viaCalls<K extends AsyncMethod>(name: K, ready: () => Promise<void> = loadCalls): CallFacade[K] {
  const forward = (...args: unknown[]) => ready().then(() => (calls()[name] as (...a: unknown[]) => Promise<unknown>)(...args));
  return forward as unknown as CallFacade[K];
}

/** A call seam method without an answer: it runs once the calls code is in. */
function whenCallsLoaded<K extends 'applyCallStateEvent' | 'restoreCall'>(name: K): CallFacade[K] {
  const forward = (...args: unknown[]) =>
    void loadCalls().then(
      () => (calls()[name] as (...a: unknown[]) => void)(...args),
      (error: unknown) => logTagged(`calls ${name}`, error),
    );
  return forward as unknown as CallFacade[K];
}

const inBackground = () => firstScreenDrawn.then(loadCalls);

/**
 * Stands in for the calls front end until its code is loaded. Anything that concerns a call loads it; what only
 * warms a cache waits for the background load; questions about the call in progress answer "none", since no call
 * can run before its code is in.
 */
export function installLazyCalls(): void {
  const telecomHost = isAndroidHost();
  installCallFacade({
    handleCallSignal: viaCalls('handleCallSignal'),
    applyCallStateEvent: whenCallsLoaded('applyCallStateEvent'),
    restoreCall: whenCallsLoaded('restoreCall'),
    refreshGroupCallPresenceForActiveChat: viaCalls('refreshGroupCallPresenceForActiveChat', inBackground),
    loadWebrtcConfig: viaCalls('loadWebrtcConfig', inBackground),
    // Only the phone's host has a system call service; elsewhere the answer is known without the code.
    setupTelecom: telecomHost ? viaCalls('setupTelecom') : () => Promise.resolve(false),
    acceptCall: viaCalls('acceptCall'),
    rejectCall: viaCalls('rejectCall'),
    endCall: viaCalls('endCall'),
    stopIncomingCallAlert: viaCalls('stopIncomingCallAlert'),
    endTelecomCall: viaCalls('endTelecomCall'),
    handleCallAcceptedOnAnotherDevice: viaCalls('handleCallAcceptedOnAnotherDevice'),
    ensureMicrophoneForCall: viaCalls('ensureMicrophoneForCall'),
    startVoiceCall: viaCalls('startVoiceCall'),
    startGroupVoiceCall: viaCalls('startGroupVoiceCall'),
    joinGroupCallFromPresence: viaCalls('joinGroupCallFromPresence'),
    setMicMuted: viaCalls('setMicMuted'),
    applyCallOutputDevice: viaCalls('applyCallOutputDevice'),
    startDevFakeCall: viaCalls('startDevFakeCall'),
    stopDevFakeCall: viaCalls('stopDevFakeCall'),
    ensureMediaPermission: viaCalls('ensureMediaPermission'),
    ensureCameraPermission: viaCalls('ensureCameraPermission'),
    checkMicrophonePermission: viaCalls('checkMicrophonePermission'),
  });
  if (telecomHost) void loadCalls().catch((error: unknown) => logTagged('calls load', error));
}

/** The signed-in frame and its first screen, asked for together rather than one after the other. */
export function loadSignedInStart(): void {
  void Promise.all([loadFrame(), routeRowOf('chats')?.load?.()]).catch(() => undefined);
}

const idle = () => new Promise<void>((resolve) => whenIdle(() => resolve(), 1000));

// The screens a user most likely opens next come first.
const FIRST_ROUTES: readonly RouteName[] = ['chats', 'chat'];

function routeLoaders(): Array<() => Promise<unknown>> {
  const names = [...FIRST_ROUTES, ...registeredRouteNames().filter((name) => !FIRST_ROUTES.includes(name))];
  return names.flatMap((name) => routeRowOf(name)?.load ?? []);
}

let prefetching = false;

// The first screen's own start-up calls (the sign-in code, the chat list's pictures) come first.
const PREFETCH_AFTER_MS = 1000;

/** Resolves once a user is signed in (at once if one already is). */
function whenSignedIn(): Promise<void> {
  return new Promise((resolve) => {
    let stop: (() => void) | null = null;
    let done = false;
    stop = isSignedIn.subscribe((signedIn) => {
      if (!signedIn || done) return;
      done = true;
      resolve();
      stop?.();
    });
    if (done) stop();
  });
}

/**
 * Called once the first screen is drawn: loads the rest in idle moments, one part at a time. The sign-in screen
 * loads nothing more: a loaded module holds the page's memory for as long as it lives, and signing in asks for the
 * frame and the chat list itself.
 */
export async function prefetchRest(): Promise<void> {
  if (prefetching) return;
  prefetching = true;
  markDrawn();
  await whenSignedIn();
  await new Promise((resolve) => setTimeout(resolve, PREFETCH_AFTER_MS));
  const loaders = [
    loadFrame,
    ...routeLoaders(),
    loadMediaViewer,
    loadForwardPicker,
    ...(isAndroid() ? [loadCallOverlay, loadCallChip] : [loadIncomingCallCard]),
    loadCalls,
  ];
  for (const load of loaders) {
    await idle();
    // A part that fails here is loaded again, and its failure shown, when it is opened.
    await load().catch(() => undefined);
  }
}
