// What the conference and hosted cleanups forget: speaking, relayed states, pending reports, volumes.
import { resetListenVolumes } from './listenVolumes';
import { resetReportedMediaState } from './mediaState';
import { resetSpeaking } from './speaking';

export function resetCallMediaState(): void {
  resetSpeaking();
  resetReportedMediaState();
  resetListenVolumes();
}
