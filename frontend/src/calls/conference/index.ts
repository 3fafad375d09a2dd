// One-to-one calls through the conference server and the media inside their room.
export * from './conferenceCall';
export { CALL_ABORTED, conferenceErrorText } from './conferenceErrors';
export {
  setLiveKitMicMuted,
  startConferenceScreenShare,
  stopConferenceScreenShare,
  switchConferenceCamera,
  switchConferenceMicrophone,
  toggleConferenceCamera,
  toggleLiveKitMic,
} from './roomMedia';
