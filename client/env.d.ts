/// <reference types="vite/client" />

/** The API host's origin, fixed at build time. */
declare const __ZORVANT_API_URL__: string;
/** The update manifest's address, fixed at build time. */
declare const __ZORVANT_UPDATE_URL__: string;
/** The program's version (CMake's project version), fixed at build time. */
declare const __ZORVANT_VERSION__: string;
/** The site host of invite links (`https://<host>/invite/…`), fixed at build time. */
declare const __ZORVANT_SITE_HOST__: string;
/** The short-invite host that the invite parser accepts (`<host>/code`), fixed at build time. */
declare const __ZORVANT_INVITE_HOST__: string;
/** The product site (its manual download page), fixed at build time. */
declare const __ZORVANT_SITE_URL__: string;
