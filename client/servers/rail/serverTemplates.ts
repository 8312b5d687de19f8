/** The templates a new server can start from; the service adds its own text channel «общий». */

export type ServerTemplateId = 'gaming' | 'study' | 'team' | 'blank';

export interface ServerTemplate {
  id: ServerTemplateId;
  label: string;
  description: string;
  /** Created in this order, each after the previous one has answered. */
  channels: { name: string; type: 'text' | 'voice' }[];
}

export const serverTemplates: readonly ServerTemplate[] = [
  {
    id: 'gaming',
    label: 'Игровое сообщество',
    description: 'Каналы для общения и совместной игры',
    channels: [
      { name: 'мемы', type: 'text' },
      { name: 'Игровая', type: 'voice' },
    ],
  },
  {
    id: 'study',
    label: 'Учебная группа',
    description: 'Обсуждение материалов и вопросов',
    channels: [{ name: 'вопросы', type: 'text' }],
  },
  {
    id: 'team',
    label: 'Команда проекта',
    description: 'Задачи и созвоны команды',
    channels: [
      { name: 'задачи', type: 'text' },
      { name: 'Созвоны', type: 'voice' },
    ],
  },
  { id: 'blank', label: 'Пустой сервер', description: 'Начать с чистого листа', channels: [] },
];
