// The payment screen's customer tenders in a browser against the real program: one order put on
// a customer's account ("Veresiye") and one paid from a gift card ("Hediye kartı"). The customer,
// the card and the two orders are made through the command endpoint with the logged-in page's
// session; the payments are made on the screen; the customer's debt and the card's balance are
// read back through the endpoint. Each viewport runs it on its own fresh program.

import { AccessibilityLog } from './lib/axe.mjs';
import { command, moduleAction } from './lib/endpoint.mjs';
import { ADMIN_PIN } from './lib/program.mjs';
import {
  assert,
  expectText,
  floorHeading,
  login,
  money,
  openApp,
  showTicketPane,
  tableButton,
  tap,
  waitForOrderScreen,
} from './lib/staff_app.mjs';

const OPENING_FLOAT_KURUS = 10_000;
const GIFT_LOAD_KURUS = 50_000;
const CUSTOMER = { name: 'Defne Yıldız', phone: '0532 111 22 33' };

/** Opens the order of a table of the floor's first zone with the given products on it. */
async function orderOnTable(page, table, lines) {
  const opened = await command(page, 'open_or_get_order', { table_id: table.id, staff_id: null });
  for (const { product, quantity } of lines) {
    await command(page, 'add_order_item', {
      order_id: opened.order.id,
      product_id: product.id,
      quantity,
      note: null,
      modifier_ids: null,
    });
  }
  return opened.order.id;
}

async function openPayment(page, tableName) {
  await floorHeading(page).waitFor();
  await tap(tableButton(page, tableName));
  await waitForOrderScreen(page);
  await showTicketPane(page);
  await tap(page.getByRole('button', { name: 'Hesap al', exact: true }));
  await page.getByRole('button', { name: 'Adisyona dön', exact: true }).waitFor();
}

export async function runCustomerTenders({ runner, browser, program, viewport }) {
  const { context, page, pageErrors } = await openApp(browser, program.url, viewport);
  const accessibility = new AccessibilityLog();
  const shoot = (shown, picture) => accessibility.shoot(runner, shown, picture);
  const setUp = `${viewport.name}: a customer, a gift card and two orders through the endpoint`;
  const onAccount = `${viewport.name}: an order paid on the customer's account`;
  const fromCard = `${viewport.name}: an order paid from a gift card`;
  const made = {};
  try {
    await runner.run(
      setUp,
      async () => {
        await login(page, ADMIN_PIN);
        const cash = await command(page, 'get_cash_status', {});
        if (cash.session === null) {
          await command(page, 'open_cash_session', {
            opening_float_kurus: OPENING_FLOAT_KURUS,
            staff_id: null,
          });
        }

        // The floor shows the first zone of the list; two of its tables take the orders.
        const zones = await command(page, 'get_zones_with_tables', {});
        const tables = zones[0]?.tables ?? [];
        assert(tables.length >= 4, `the first zone has ${tables.length} tables, 4 are needed`);
        const products = (await command(page, 'get_menu', {})).flatMap((c) => c.products);
        const product = (name) => {
          const found = products.find((p) => p.name === name);
          assert(found, `no "${name}" on the menu`);
          return found;
        };
        const espresso = product('Espresso');
        const latte = product('Latte');

        made.accountTable = tables[2].name;
        made.accountKurus = espresso.price_kurus * 2;
        made.accountOrder = await orderOnTable(page, tables[2], [
          { product: espresso, quantity: 2 },
        ]);
        const customer = await moduleAction(page, 'save_customer', CUSTOMER);
        assert(
          Number.isInteger(customer?.id),
          `save_customer answered ${JSON.stringify(customer)}`,
        );
        made.customerId = customer.id;
        const attached = await moduleAction(page, 'set_order_customer', {
          order_id: made.accountOrder,
          customer_id: customer.id,
        });
        assert(
          attached?.order?.order?.customer_id === customer.id,
          `set_order_customer left the order's customer at ${attached?.order?.order?.customer_id}`,
        );

        made.giftTable = tables[3].name;
        made.giftKurus = latte.price_kurus;
        made.giftOrder = await orderOnTable(page, tables[3], [{ product: latte, quantity: 1 }]);
        assert(made.giftKurus < GIFT_LOAD_KURUS, 'the card would not cover the Latte');
        const card = await moduleAction(page, 'sell_gift_card', {
          code: '',
          amount_kurus: GIFT_LOAD_KURUS,
          method: 'CARD',
          note: '',
        });
        assert(
          typeof card?.code === 'string' && card.code !== '',
          `sell_gift_card answered ${JSON.stringify(card)}`,
        );
        assert(
          card.balance_kurus === GIFT_LOAD_KURUS,
          `the new card holds ${card.balance_kurus}, not ${GIFT_LOAD_KURUS}`,
        );
        made.giftCode = card.code;
      },
      { page, timeoutMs: 60_000 },
    );

    await runner.run(
      onAccount,
      async () => {
        await openPayment(page, made.accountTable);
        await expectText(page, money(made.accountKurus), { exact: true });
        const account = page.getByRole('button', { name: 'Veresiye', exact: true });
        await account.waitFor();
        assert(await account.isEnabled(), '"Veresiye" is disabled on an order with a customer');
        await shoot(page, '10-payment-account');
        await tap(account);
        await floorHeading(page).waitFor();

        const order = await command(page, 'get_order', { order_id: made.accountOrder });
        assert(order.order.status === 'CLOSED', `the order is ${order.order.status}, not CLOSED`);
        assert(
          order.payments.some(
            (p) => p.method === 'ACCOUNT' && p.amount_kurus === made.accountKurus,
          ),
          `no ACCOUNT payment of ${made.accountKurus}: ${JSON.stringify(order.payments)}`,
        );
        const cardOfCustomer = await moduleAction(page, 'customer_card', { id: made.customerId });
        assert(
          cardOfCustomer.customer.debt_kurus === made.accountKurus,
          `the customer owes ${cardOfCustomer.customer.debt_kurus}, not ${made.accountKurus}`,
        );
        const debt = cardOfCustomer.moves.find((m) => m.kind === 'DEBT');
        assert(
          debt?.delta_kurus === made.accountKurus &&
            debt.reason === 'Adisyon' &&
            debt.order_id === made.accountOrder,
          `the ledger's debt move is ${JSON.stringify(debt)}`,
        );
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      fromCard,
      async () => {
        await openPayment(page, made.giftTable);
        // This order has no customer: the account stays closed and says why.
        const noCustomer = page.getByRole('button', {
          name: 'Veresiye (müşteri seç)',
          exact: true,
        });
        await noCustomer.waitFor();
        assert(await noCustomer.isDisabled(), '"Veresiye" is enabled without a customer');
        assert(
          (await noCustomer.getAttribute('title')) === 'Önce adisyonda müşteri seç',
          'the account button has no hint without a customer',
        );

        await tap(page.getByRole('button', { name: 'Hediye kartı', exact: true }));
        const code = page.getByRole('textbox', { name: 'Hediye kartı kodu', exact: true });
        await code.waitFor();
        // Typed in lower case, the code shows in capitals.
        await code.fill(made.giftCode.toLowerCase());
        const shown = await code.inputValue();
        assert(shown === made.giftCode, `the field shows "${shown}", not "${made.giftCode}"`);
        await tap(page.getByRole('button', { name: 'Bakiye sor', exact: true }));
        await page.getByRole('button', { name: money(GIFT_LOAD_KURUS), exact: true }).waitFor();
        await shoot(page, '11-payment-gift-card');
        await tap(page.getByRole('button', { name: 'Karttan al', exact: true }));
        await floorHeading(page).waitFor();

        const order = await command(page, 'get_order', { order_id: made.giftOrder });
        assert(order.order.status === 'CLOSED', `the order is ${order.order.status}, not CLOSED`);
        assert(
          order.payments.some((p) => p.method === 'GIFT_CARD' && p.amount_kurus === made.giftKurus),
          `no GIFT_CARD payment of ${made.giftKurus}: ${JSON.stringify(order.payments)}`,
        );
        const balance = await moduleAction(page, 'gift_balance', { code: made.giftCode });
        assert(
          balance.balance_kurus === GIFT_LOAD_KURUS - made.giftKurus,
          `the card holds ${balance.balance_kurus}, not ${GIFT_LOAD_KURUS - made.giftKurus}`,
        );
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      `${viewport.name}: no serious or critical accessibility finding on the payment by account and gift card`,
      () => accessibility.assertClean(),
      { needs: [setUp] },
    );
  } finally {
    await context.close().catch(() => {});
  }
}
