// A converter pool's worker as a module worker (browsers).
import { serve } from './pool_worker.js';

serve(
    (message, transfer) => self.postMessage(message, transfer),
    (handle) => {
        self.onmessage = (event) => handle(event.data);
    },
);
