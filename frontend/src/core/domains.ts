// Loads every core domain's face, so each registers its realtime handlers and resets before a session starts.
import './calls';
import './chats';
import './messages';
import './realtime';
import './session';
import './settings';
import './notifications';
