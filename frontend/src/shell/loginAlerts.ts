// Which new-login alert to show: the first one raised by another device.

export interface DeviceLoginAlert {
  readonly id: string;
  readonly client_device_id?: string;
  readonly device_name: string;
  readonly device_type?: string;
  readonly platform: string;
  readonly location_label?: string;
}

export function foreignAlert(alerts: unknown, ownDeviceId: string): DeviceLoginAlert | null {
  if (!Array.isArray(alerts)) return null;
  const found = alerts.find(
    (a: Partial<DeviceLoginAlert> | null) =>
      typeof a?.id === 'string' && a.id !== '' && (!a.client_device_id || a.client_device_id !== ownDeviceId),
  );
  return (found as DeviceLoginAlert | undefined) ?? null;
}
