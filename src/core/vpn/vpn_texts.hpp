// The VPN commands' user messages. The ones that name the consent prompt or how to install
// WireGuard are this system's own; the others are shared by every platform.
#pragma once

namespace korvallin::vpn::vpn_text {

// Placeholder: the server request's error text.
inline constexpr const char* kNoServer = "Нет связи с сервером для VPN ({}). Проверьте интернет без VPN и повторите.";
inline constexpr const char* kNoHandshake =
    "VPN-туннель запущен, но сервер не ответил (нет handshake). Туннель отключён, чтобы не ломать интернет.";
inline constexpr const char* kNoInternet =
    "VPN поднял туннель, но интернет через него не работает. Туннель отключён — лучше без VPN, чем без интернета.";
inline constexpr const char* kServiceStopped = "VPN-служба остановилась сразу после запуска. Туннель снят.";
inline constexpr const char* kStoppedWhileConnected = "VPN-служба остановлена. Включите VPN снова.";
// A connect that a disconnect or a newer connect stopped.
inline constexpr const char* kCancelled = "Подключение VPN отменено.";

// Linux: WireGuard's packages and the system's consent prompt (pkexec).
inline constexpr const char* kNoWireguard =
    "WireGuard не установлен. Установите пакеты wireguard-tools и wireguard-go и повторите. "
    "Автоустановка из приложения отключена, чтобы не ломать сеть компьютера.";
inline constexpr const char* kInstallRefused =
    "Не удалось подключить VPN. Подтвердите запрос прав администратора и повторите. Сеть компьютера не менялась.";
inline constexpr const char* kServiceNotStarted =
    "VPN-служба установилась, но не запустилась. Подтвердите запрос прав администратора и повторите подключение.";
inline constexpr const char* kTeardownFailed =
    "Не удалось полностью удалить VPN-туннель TARNIVElkos. Подтвердите запрос прав администратора при отключении. "
    "Не трогайте firewall — достаточно снять только этот туннель.";
// "Wi‑Fi" holds a non-breaking hyphen (U+2011).
inline constexpr const char* kStaleTunnel =
    "Обнаружен зависший VPN-туннель TARNIVElkos. Подтвердите запрос прав администратора, чтобы снять его — "
    "Wi\u2011Fi/firewall не трогаем.";

}  // namespace korvallin::vpn::vpn_text
