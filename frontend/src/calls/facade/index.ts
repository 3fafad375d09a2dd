// The calls front end as the rest of the page uses it: the operations, the signal route and the preview.
export * from './facade';
export { handleCallAcceptedOnAnotherDevice, handleCallSignal } from './signalRoute';
export { isPreviewCallSession, startDevFakeCall, stopDevFakeCall } from '../preview/previewCall';
export { setHostedConferenceContainer } from '../hosted/hostedCall';
