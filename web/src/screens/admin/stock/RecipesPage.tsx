// The recipes page ("Reçeteler"): the ingredient list with its form on the left, the chosen
// product's recipe on the right. Both halves call the core's commands with the member's id and
// share the page's red message line.

import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../../api/commands";
import type { Category } from "../../../api/types";
import { showNotice } from "../../../store/actions";
import { Chips, Field, TextInput } from "../../../ui";
import { pageFailure, showPageFailure } from "./pageFailure";
import {
  digitsOnly,
  type Ingredient,
  INGREDIENT_NAME_MISSING_TEXT,
  INGREDIENT_SAVE_FAILED_TEXT,
  INGREDIENT_SAVED_TEXT,
  ingredientAddedText,
  INGREDIENTS_FAILED_TEXT,
  keptChoice,
  NEW_INGREDIENT_STOCK,
  NEW_INGREDIENT_UNIT,
  NO_RECIPE_TEXT,
  quantityWithUnit,
  RECIPE_FAILED_TEXT,
  RECIPE_QTY_TEXT,
  RECIPE_SAVE_FAILED_TEXT,
  RECIPE_SAVED_TEXT,
  type RecipeLine,
  recipePairs,
  stockNumber,
  UNITS,
  wholeAtLeastOne,
  withRecipeLine,
} from "./stockLogic";
import "./stock.css";
import { ProductOptions } from "../ProductOptions";
import { PageLine } from "./PageLine";

export interface RecipesPageProps {
  catalog: Category[];
  staffId: number | null;
}

const UNIT_OPTIONS = UNITS.map((unit) => [unit, unit] as const);

export function RecipesPage({ catalog, staffId }: RecipesPageProps) {
  const [line, setLine] = useState<string | null>(null);
  const [ingredients, setIngredients] = useState<Ingredient[]>([]);

  const loadIngredients = useCallback(async () => {
    try {
      setIngredients(await api.ingredients(staffId));
    } catch (failure) {
      showPageFailure(setLine, failure, INGREDIENTS_FAILED_TEXT);
    }
  }, [staffId]);

  useEffect(() => {
    void loadIngredients();
  }, [loadIngredients]);

  return (
    <div className="br-page">
      <PageLine line={line} />
      <div className="br-halves">
        <IngredientsHalf
          staffId={staffId}
          ingredients={ingredients}
          reload={loadIngredients}
          setLine={setLine}
        />
        <RecipeHalf
          catalog={catalog}
          staffId={staffId}
          ingredients={ingredients}
          setLine={setLine}
        />
      </div>
    </div>
  );
}

interface IngredientsHalfProps {
  staffId: number | null;
  ingredients: Ingredient[];
  reload: () => Promise<void>;
  setLine: (text: string | null) => void;
}

function IngredientsHalf({ staffId, ingredients, reload, setLine }: IngredientsHalfProps) {
  const [editedId, setEditedId] = useState<number | null>(null);
  const [name, setName] = useState("");
  const [unit, setUnit] = useState<string>(NEW_INGREDIENT_UNIT);
  const [stock, setStock] = useState(NEW_INGREDIENT_STOCK);
  const [saving, setSaving] = useState(false);
  const nameField = useRef<HTMLInputElement>(null);

  function edit(ingredient: Ingredient) {
    setEditedId(ingredient.id);
    setName(ingredient.name);
    setUnit(ingredient.unit);
    setStock(String(ingredient.stock_qty));
    setLine(null);
  }

  function startNew() {
    setEditedId(null);
    setName("");
    setUnit(NEW_INGREDIENT_UNIT);
    setStock(NEW_INGREDIENT_STOCK);
    nameField.current?.focus();
  }

  async function save() {
    if (saving) return;
    if (name.trim() === "") {
      setLine(INGREDIENT_NAME_MISSING_TEXT);
      return;
    }
    setSaving(true);
    try {
      await api.saveIngredient({
        id: editedId,
        name,
        unit,
        stockQty: stockNumber(stock),
        staffId,
      });
      await reload();
      setLine(null);
      if (editedId === null) {
        showNotice(ingredientAddedText(name));
        setName("");
        setStock(NEW_INGREDIENT_STOCK);
      } else {
        showNotice(INGREDIENT_SAVED_TEXT);
      }
    } catch (failure) {
      showPageFailure(setLine, failure, INGREDIENT_SAVE_FAILED_TEXT);
    }
    setSaving(false);
  }

  return (
    <section className="section br-half">
      <h2 className="section-title">Hammaddeler</h2>
      <div className="item-buttons">
        {ingredients.map((ingredient) => (
          <button
            key={ingredient.id}
            type="button"
            className={ingredient.id === editedId ? "btn item-button on" : "btn item-button"}
            onClick={() => edit(ingredient)}
          >
            <span className="item-button-name">{ingredient.name}</span>
            <span className="muted num">
              {quantityWithUnit(ingredient.stock_qty, ingredient.unit)}
            </span>
          </button>
        ))}
      </div>
      <form
        className="card br-form"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <h3 className="form-title">{editedId === null ? "Yeni hammadde" : "Hammaddeyi düzenle"}</h3>
        <label className="field-wrap">
          <span className="field-label">Hammadde adı</span>
          <input
            ref={nameField}
            className="field"
            placeholder="Hammadde adı"
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <Chips label="Birim" options={UNIT_OPTIONS} value={unit} onChange={setUnit} />
        <TextInput
          label="Eldeki stok"
          inputMode="numeric"
          value={stock}
          onChange={(text) => setStock(digitsOnly(text, 8))}
        />
        <div className="form-buttons">
          <button type="button" className="btn" onClick={startNew}>
            Yeni hammadde
          </button>
          <button type="submit" className="btn primary" disabled={saving}>
            Kaydet
          </button>
        </div>
      </form>
    </section>
  );
}

interface RecipeHalfProps {
  catalog: Category[];
  staffId: number | null;
  ingredients: Ingredient[];
  setLine: (text: string | null) => void;
}

function RecipeHalf({ catalog, staffId, ingredients, setLine }: RecipeHalfProps) {
  const products = catalog.flatMap((category) => category.products);
  const [chosen, setChosen] = useState<number | null>(null);
  const productId = keptChoice(products, chosen, (product) => product.id);
  const [lines, setLines] = useState<RecipeLine[] | null>(null);
  const [chosenIngredient, setChosenIngredient] = useState<number | null>(null);
  const ingredientId = keptChoice(ingredients, chosenIngredient, (ingredient) => ingredient.id);
  const [qty, setQty] = useState("1");
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (productId !== chosen) setChosen(productId);
  }, [productId, chosen]);

  useEffect(() => {
    setLines(null);
    if (productId === null) return;
    let current = true;
    api.recipe(productId, staffId).then(
      (recipe) => {
        if (current) setLines(recipe);
      },
      (failure: unknown) => {
        const text = pageFailure(failure, RECIPE_FAILED_TEXT);
        if (current && text !== null) setLine(text);
      },
    );
    return () => {
      current = false;
    };
  }, [productId, staffId, setLine]);

  function addLine() {
    const ingredient = ingredients.find((item) => item.id === ingredientId);
    const amount = wholeAtLeastOne(qty);
    if (ingredient === undefined || amount === null) {
      setLine(RECIPE_QTY_TEXT);
      return;
    }
    setLines((held) => withRecipeLine(held ?? [], ingredient, amount));
  }

  async function save() {
    if (saving || productId === null) return;
    setSaving(true);
    try {
      const saved = await api.saveRecipe(productId, recipePairs(lines ?? []), staffId);
      setLines(saved);
      setLine(null);
      showNotice(RECIPE_SAVED_TEXT);
    } catch (failure) {
      showPageFailure(setLine, failure, RECIPE_SAVE_FAILED_TEXT);
    }
    setSaving(false);
  }

  return (
    <section className="section br-half">
      <h2 className="section-title">Ürün reçetesi</h2>
      <Field label="Ürün">
        <select
          className="field"
          value={productId ?? ""}
          onChange={(event) => setChosen(Number(event.target.value))}
        >
          <ProductOptions catalog={catalog} />
        </select>
      </Field>
      <div className="card list-card">
        {lines !== null && lines.length === 0 ? (
          <p className="list-card-empty">{NO_RECIPE_TEXT}</p>
        ) : null}
        {(lines ?? []).map((recipeLine) => (
          <div key={recipeLine.ingredient_id} className="list-row recipe-line">
            <span className="row-main">{recipeLine.name}</span>
            <span className="num">{quantityWithUnit(recipeLine.qty, recipeLine.unit)}</span>
            <button
              type="button"
              className="btn"
              onClick={() =>
                setLines((held) =>
                  (held ?? []).filter((item) => item.ingredient_id !== recipeLine.ingredient_id),
                )
              }
            >
              Sil
            </button>
          </div>
        ))}
      </div>
      <Chips
        label="Hammadde"
        options={ingredients.map((ingredient) => [ingredient.id, ingredient.name] as const)}
        value={ingredientId}
        onChange={setChosenIngredient}
      />
      <div className="inline-fields">
        <TextInput
          label="Miktar"
          inputMode="numeric"
          value={qty}
          onChange={(text) => setQty(digitsOnly(text, 6))}
        />
        <button type="button" className="btn" onClick={addLine}>
          Satır ekle
        </button>
      </div>
      <button
        type="button"
        className="btn primary"
        disabled={saving || productId === null}
        onClick={() => void save()}
      >
        Reçeteyi kaydet
      </button>
    </section>
  );
}
