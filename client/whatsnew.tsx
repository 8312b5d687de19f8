import { createRoot } from 'react-dom/client';
import './styles/styles.css';
import { applyWhatsNewTheme, WhatsNewPage } from './shell/WhatsNewPage';

applyWhatsNewTheme();
createRoot(document.getElementById('root')!).render(<WhatsNewPage />);
