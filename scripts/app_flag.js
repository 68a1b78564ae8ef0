window.__TAURI_APP__ = true;
window.__APP_VERSION__ = "1.0.0";
