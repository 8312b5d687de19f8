#pragma once
// Answers the web view's permission requests. Qt has no prompt of its own and an unanswered
// request hangs, so whatever is not granted is denied explicitly.

#include <QUrl>
#include <QWebEnginePage>

namespace zorvant::framework {

/** Which pages the handler serves: the main window grants media to the app's own page; others grant nothing. */
enum class PermissionPolicy { MainWindow, DenyAll };

/**
 * Microphone, camera, both, and desktop capture (the Linux screen-share path) for the app origin only,
 * in the main window; everything else, from anywhere, is denied.
 */
bool grantsFeature(PermissionPolicy policy, QWebEnginePage::Feature feature, const QUrl& securityOrigin);

/** Whether a page at this address may write the clipboard (copying a link): the app origin in the main window. */
bool grantsClipboardWrite(PermissionPolicy policy, const QUrl& pageUrl);

/**
 * Connects the page's requests to the decision; for the main window also lets sound play without a
 * gesture and lets the app's own page write the clipboard.
 */
void installPermissionHandler(QWebEnginePage* page, PermissionPolicy policy);

}  // namespace zorvant::framework
