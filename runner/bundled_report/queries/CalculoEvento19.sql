/* The description of one org-chart unit, at any of its three levels ("1",
   "1.01", "1.01.001"). The org chart belongs to the company, so the
   establishment only has to be one of the company's: an unknown company,
   establishment or classification gives no row. Both lookups are primary-key
   searches. */
SELECT org.DescrOrgan
FROM Organograma org
JOIN Estabelecimento est
  ON est.CodigoEmpresa = org.CodigoEmpresa
WHERE org.CodigoEmpresa = :pCodigoEmpresa
  AND est.CodigoEstab = :pCodigoEstab
  AND org.ClassifOrgan = :pClassifOrgan
