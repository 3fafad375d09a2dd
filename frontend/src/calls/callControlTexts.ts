// The words and icon sizes of the call controls: the overlay names each control, the narrow rail says what a press does.
import type { ActiveCall } from './session';

export type DeviceKind = 'microphone' | 'camera';

export interface ControlText {
  readonly label: string;
  readonly title?: string;
  readonly iconSize: number;
}

export interface CallControlTexts {
  readonly mic: ControlText;
  readonly camera: ControlText;
  readonly share: ControlText;
  readonly end: ControlText;
}

const both = (label: string, iconSize: number): ControlText => ({ label, title: label, iconSize });

export function callControlTexts(session: ActiveCall, compact: boolean): CallControlTexts {
  const camera = session.videoSource === 'camera';
  const screen = session.videoSource === 'screen';
  if (compact) {
    return {
      mic: both(session.muted ? 'Включить микрофон' : 'Выключить микрофон', 20),
      camera: both(camera ? 'Выключить камеру' : 'Включить камеру', 20),
      share: both(screen ? 'Остановить демонстрацию' : 'Демонстрация экрана', 20),
      end: { label: 'Завершить звонок', title: 'Завершить', iconSize: 20 },
    };
  }
  return {
    mic: { label: 'Microphone', title: session.muted ? 'Микрофон выключен' : 'Микрофон включён', iconSize: 21 },
    camera: { label: 'Video', iconSize: 22 },
    share: { label: 'Screen share', iconSize: 21 },
    end: { label: 'End call', iconSize: 23 },
  };
}

export const deviceMenuTitle = (kind: DeviceKind): string => (kind === 'microphone' ? 'Микрофон' : 'Камера');

/** A device without a label (no permission yet) is named by its kind and place in the list. */
export const deviceLabel = (device: MediaDeviceInfo, index: number, kind: DeviceKind): string => device.label || `${deviceMenuTitle(kind)} ${index + 1}`;
