import { useRef, useState, type ChangeEvent } from 'react';
import { ImagePlus, X } from 'lucide-react';
import { errorText } from '../api';
import { mediaUrl } from '../safeUrl';

export type ImageUploadKind = 'avatar' | 'icon' | 'banner' | 'cover';

export interface ImageUploadRule {
  maxBytes: number;
  sizeText: string;
  dimensions: string;
  shape: 'circle' | 'square' | 'wide';
}

const MB = 1_048_576;

export const imageUploadRules: Record<ImageUploadKind, ImageUploadRule> = {
  avatar: { maxBytes: 4 * MB, sizeText: 'до 4 МБ', dimensions: '256×256', shape: 'circle' },
  icon: { maxBytes: 4 * MB, sizeText: 'до 4 МБ', dimensions: '512×512', shape: 'square' },
  banner: { maxBytes: 6 * MB, sizeText: 'до 6 МБ', dimensions: '960×540', shape: 'wide' },
  cover: { maxBytes: 8 * MB, sizeText: 'до 8 МБ', dimensions: '1920×480', shape: 'wide' },
};

export const IMAGE_TYPES_TEXT = 'PNG, JPEG, WEBP, GIF';
export const IMAGE_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif';

/** Why a file is refused for a kind, or null when it may be uploaded. */
export function imageFileProblem(file: { type: string; size: number }, kind: ImageUploadKind): string | null {
  const rule = imageUploadRules[kind];
  if (!file.type.startsWith('image/')) return `Только изображения (${IMAGE_TYPES_TEXT})`;
  if (file.size > rule.maxBytes) return `Файл слишком большой — максимум ${rule.sizeText}`;
  return null;
}

export interface ImageUploadFieldProps {
  kind: ImageUploadKind;
  value: string;
  label: string;
  onUpload: (file: File) => Promise<string>;
  onChange: (url: string) => void;
}

export function ImageUploadField({ kind, value, label, onUpload, onChange }: ImageUploadFieldProps) {
  const rule = imageUploadRules[kind];
  const picker = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const preview = mediaUrl(value);

  const picked = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Reset so that picking the same file again fires a change.
    event.target.value = '';
    if (!file) return;
    setError(null);
    const problem = imageFileProblem(file, kind);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    try {
      onChange(await onUpload(file));
    } catch (failure) {
      setError(errorText(failure, 'Не удалось загрузить изображение'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="image-upload">
      <span className="image-upload-label">{label}</span>
      <div className="image-upload-row">
        <div className={`image-upload-preview shape-${rule.shape}`}>
          {preview ? <img src={preview} alt="" /> : <ImagePlus size={22} aria-hidden="true" />}
        </div>
        <div className="image-upload-controls">
          <button type="button" className="secondary-button" disabled={busy} onClick={() => picker.current?.click()}>
            {busy ? 'Загрузка…' : value ? 'Заменить' : 'Загрузить'}
          </button>
          {value && (
            <button type="button" className="image-upload-clear" disabled={busy} onClick={() => onChange('')}>
              <X size={14} aria-hidden="true" /> Убрать
            </button>
          )}
          <input
            ref={picker}
            type="file"
            accept={IMAGE_ACCEPT}
            hidden
            data-testid={`image-upload-input-${kind}`}
            onChange={picked}
          />
        </div>
      </div>
      <p className="image-upload-hint">
        Рекомендуем {rule.dimensions}, {rule.sizeText}. {IMAGE_TYPES_TEXT}.
      </p>
      {error && <p className="image-upload-error">{error}</p>}
    </div>
  );
}
