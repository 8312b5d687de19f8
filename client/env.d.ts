/// <reference types="vite/client" />

/** The API host's origin, fixed at build time. */
declare const __ZORVANT_API_URL__: string;
/** The update manifest's address, fixed at build time. */
declare const __ZORVANT_UPDATE_URL__: string;
/** The program's version (CMake's project version), fixed at build time. */
declare const __ZORVANT_VERSION__: string;
