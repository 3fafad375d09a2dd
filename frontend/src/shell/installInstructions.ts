// How to pin the web app on the device the browser reports.

export interface InstallInstructions {
  readonly title: string;
  readonly hint: string;
  readonly steps: readonly string[];
}

const ANDROID_STEPS = [
  'Открой меню браузера с тремя точками.',
  'Нажми Установить приложение или Добавить на главный экран.',
  'Подтверди добавление ярлыка TARNIVElkos.',
];
const COMPUTER_STEPS = [
  'Нажми значок установки в адресной строке браузера.',
  'Если значка нет, открой меню браузера с тремя точками.',
  'Выбери Установить TARNIVElkos или Создать ярлык.',
];

export function installInstructions(userAgent: string, platform = '', touchPoints = 0): InstallInstructions {
  const ua = userAgent.toLowerCase();
  const firefox = ua.includes('firefox') || ua.includes('fxios');
  if (/iphone|ipad|ipod/.test(ua) || (platform === 'MacIntel' && touchPoints > 1)) {
    return {
      title: 'iPhone или iPad',
      hint: 'iOS не разрешает сайту самому поставить ярлык, это делается через меню Safari.',
      steps: ['Открой эту ссылку в Safari.', 'Нажми кнопку Поделиться.', 'Выбери На экран Домой.', 'Нажми Добавить.'],
    };
  }
  if (ua.includes('android')) {
    return {
      title: 'Android',
      hint: firefox
        ? 'Если Firefox не показывает установку, открой эту же ссылку в Chrome или Edge.'
        : 'Если системная кнопка не появилась, поставь ярлык через меню браузера.',
      steps: ANDROID_STEPS,
    };
  }
  return {
    title: 'Компьютер',
    hint: firefox
      ? 'Firefox может не показывать установку PWA. В Chrome или Edge кнопка появляется стабильнее.'
      : 'Если браузер не отдал кнопку установки, ярлык можно добавить через его меню.',
    steps: COMPUTER_STEPS,
  };
}
