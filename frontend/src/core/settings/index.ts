// The settings domain's public face: screens and the shell import it from here.
import './realtimeHandlers';
export * from './chatBackground';
export * from './chatPreferences';
export * from './colors';
export * from './profileAppearance';
export * from './profileTheme';
export * from './settings';
