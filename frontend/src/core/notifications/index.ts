// The notifications domain's public face: screens and the shell import it from here.
export * from './notificationActions';
export * from './webPush';
