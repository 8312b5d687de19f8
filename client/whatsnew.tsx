import { createRoot } from 'react-dom/client';
import './styles/styles.css';
import { WhatsNewPage } from './shell/WhatsNewPage';

createRoot(document.getElementById('root')!).render(<WhatsNewPage />);
