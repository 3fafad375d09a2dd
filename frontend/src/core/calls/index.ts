// The calls domain's public face: screens and the shell import it from here.
import './callSignals';
export * from './callFacade';
export * from './groupCallPresence';
export * from './recording';
export { installLivekitWsBridge } from '../transport/conferenceSocketBridge';
