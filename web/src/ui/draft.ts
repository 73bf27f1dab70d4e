// Bindings of a form's controls to the fields of its draft: each hands a control one field's
// value and a change handler that sets that field alone through the form's setter.

type BooleanKey<T> = { [K in keyof T]-?: T[K] extends boolean ? K : never }[keyof T];

export interface DraftBindings<T> {
  // For a text field or chips: `value` and `onChange`.
  value<K extends keyof T>(key: K): { value: T[K]; onChange: (value: T[K]) => void };
  // For a switch: `checked` and `onChange`.
  checked<K extends BooleanKey<T>>(
    key: K,
  ): {
    checked: boolean;
    onChange: (checked: boolean) => void;
  };
}

export function bindDraft<T>(draft: T, set: (patch: Partial<T>) => void): DraftBindings<T> {
  const patchOf = (key: keyof T, value: unknown) => ({ [key]: value }) as Partial<T>;
  return {
    value: (key) => ({ value: draft[key], onChange: (value) => set(patchOf(key, value)) }),
    checked: (key) => ({
      checked: draft[key] as boolean,
      onChange: (checked) => set(patchOf(key, checked)),
    }),
  };
}
