// The attachment editor's state, kept by the sheet so a send can render it and a reset can drop it.
import { defaultEdit, type DrawStroke, type PhotoEdit } from '../media';

export type EditorTool = 'main' | 'crop' | 'draw' | 'text';

export interface SheetEditorState {
  tool: EditorTool;
  edit: PhotoEdit;
  stroke: DrawStroke | null;
  drawColor: string;
  textColor: string;
  selectedLabel: string;
}

export const freshEditor = (): SheetEditorState => ({
  tool: 'main',
  edit: defaultEdit(),
  stroke: null,
  drawColor: '#ef4444',
  textColor: '#ffffff',
  selectedLabel: '',
});

export const TOOL_TITLES: Readonly<Record<EditorTool, string>> = { crop: 'Обрезка', draw: 'Рисование', text: 'Текст', main: 'Вложение' };

/** Labels stay at least 8 % away from every edge of the picture. */
export const labelPosition = (v: number) => Math.min(92, Math.max(8, v));
