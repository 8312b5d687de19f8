/** Whether the profile editor is open; the account menu opens it, the root view draws it. */
import { create } from 'zustand';
import { onSignOut } from '../../core/session/session';

export const useProfileEditorStore = create<{ open: boolean }>()(() => ({ open: false }));

export const openProfileEditor = () => useProfileEditorStore.setState({ open: true });
export const closeProfileEditor = () => useProfileEditorStore.setState({ open: false });

onSignOut(closeProfileEditor);
