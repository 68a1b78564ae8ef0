// Values fixed when the program is built (see config/settings.cmake); Vite replaces the names.
export const PLATFORM_BASE_URL = __SORVIK_PLATFORM_BASE_URL__;
export const APP_SIGNATURE_SUFFIX = __SORVIK_APP_SIGNATURE_SUFFIX__;
export const SCRIPT_CDN_ORIGIN = __SORVIK_SCRIPT_CDN_ORIGIN__;
// Subresource-integrity digest of the icon font stylesheet that platform pages load from the CDN.
export const ICON_CSS_INTEGRITY = __SORVIK_ICON_CSS_INTEGRITY__;
