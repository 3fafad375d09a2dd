// The machines running the suites are often busy: a query waiting for a lazily loaded screen gets 5 s, not 1 s.
import { configure } from '@testing-library/svelte';

configure({ asyncUtilTimeout: 5000 });
