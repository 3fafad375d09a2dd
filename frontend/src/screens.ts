// The feature folders whose routes the frame can open; a new feature folder adds its line here.
// Only the route rows load at start: a feature's face and its modules come with the first screen that needs them.
import './chatlist/routes';
import './chatadmin/routes';
import './conversation/routes';
import './settings/routes';
