/** The bell of the chat header and its menus: struck through while notifications are off. */
import { Bell, BellOff } from 'lucide-react';

export const bellIcon = (off: boolean) => (off ? <BellOff size={16} /> : <Bell size={16} />);
