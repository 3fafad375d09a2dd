// The conversation feature: its routes register when the page loads this face.
import './routes';
