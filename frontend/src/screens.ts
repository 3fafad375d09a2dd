// The feature folders whose routes the frame can open; a new feature folder adds its line here.
import './chatlist';
import './chatadmin';
import './conversation';
import './settings';
