import 'virtual:glyph-fonts.css';
import './styles/app.css';
import { createRoot } from 'react-dom/client';
import { App } from './App.jsx';
import { invoke } from './bridge.js';
import { createRecorder } from './recorder/recorder.js';

const recorder = createRecorder({
    invoke,
    windowTarget: window,
    activityTarget: document,
    logger: console,
    confirm: (question) => window.confirm(question),
});

createRoot(document.getElementById('root')).render(<App invoke={invoke} recorder={recorder} />);
