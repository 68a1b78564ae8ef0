window.__TAURI_APP__ = true;
window.__APP_VERSION__ = "@SORVIK_APP_VERSION@";
